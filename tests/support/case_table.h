#pragma once

#include <QString>

#include <ostream>
#include <string>

// The scaffolding of the tests' tables of cases: a case with a `name` prints as that name in a
// failure, and an instantiation names each of its tests by it. A test file brings the printer in
// with `using case_table::PrintTo;` in its own namespace, where GoogleTest looks for it.
namespace case_table {

template <typename Case>
concept Named = requires(const Case &c) { std::string(c.name); };

template <Named Case>
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

// For INSTANTIATE_TEST_SUITE_P: each test is named after its case.
struct ByName
{
    template <typename Info>
    std::string operator()(const Info &info) const
    {
        return std::string(info.param.name);
    }
};

} // namespace case_table

// Texts in failure messages, quoted.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
