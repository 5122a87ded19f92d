#pragma once

#include "device/serial_port.h"

// Asks a Zarvo to restart into its DFU boot loader: its firmware takes its port being set to
// 1200 baud as that request. Opens the port for writing, applies 1200 baud, then 1200 baud with
// RTS on, DTR off, 8 data bits and 1 stop bit, every other setting as read from the port, and
// closes the port again. Throws SerialPortError, the port's own error when it cannot be opened.
void requestBootloaderRestart(SerialPort &port);
