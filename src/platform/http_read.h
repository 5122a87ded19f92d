#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <memory>

class Cancellation;
class Network;

// Where a body goes as it arrives. `take` answers false to stop the read: the sink has all it
// wants, or cannot keep what came.
class BodySink
{
public:
    virtual ~BodySink() = default;
    virtual bool take(QByteArrayView chunk) = 0;
};

// How one GET ended, read off its reply before the reply goes.
struct HttpReadEnd
{
    bool answered = false;  // a reply came back at all (false: its manager went first)
    bool cancelled = false; // broken off through the cancellation
    bool stoppedBySink = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    std::optional<int> status;   // the HTTP status, when an answer came
    QByteArray contentType;      // the raw header, empty when none
    std::optional<qint64> contentLength;
    bool encoded = false;        // a Content-Encoding: the length counts the compressed body
    qint64 received = 0;         // bytes handed to the sink
};

// One GET of a path on the maker's server through `network`, its body handed to `sink` as it
// arrives: the network thread reads only a little ahead, so a long body never piles up in memory.
// A transfer timeout of zero waits for ever; the cancellation, when given, breaks the read off.
QCoro::Task<HttpReadEnd> readOverHttp(std::shared_ptr<Network> network, QString absolutePath,
                                      std::chrono::milliseconds transferTimeout,
                                      std::shared_ptr<const Cancellation> cancellation, BodySink &sink);
