// Transfer procedures: set the line, wake and identify the radio, say what is happening,
// then read, prepare or write; and the verification that reads the memory back. The port
// must be open; these neither open nor close it nor end the session.
#pragma once

#include <cstdint>

#include "link/radio_protocol.h"

// Opens a session and reads the whole memory into `image` (`length` bytes); the radio's
// identification (up to 2 characters and a NUL) into `identification` where one is given.
LinkError read_radio(int index, std::uint8_t* image, int length,
                     const TransferControl* control = nullptr, char* identification = nullptr);
// Opens a session and fills the parts of the image the radio keeps: bytes 0 to 9, 2016 to
// 2046 and 1571.
LinkError prepare_radio(int index, std::uint8_t* image, char identification[3]);
// Opens a session and writes the image.
LinkError write_radio(int index, const std::uint8_t* image, int length,
                      const TransferControl* control = nullptr);
// Reads the memory back into `readback` and compares: none when equal, mismatch when the
// read succeeded and differs, or why the read failed (cancelled when stopped).
LinkError verify_radio(int index, const std::uint8_t* image, std::uint8_t* readback, int length,
                       const TransferControl* control = nullptr);
