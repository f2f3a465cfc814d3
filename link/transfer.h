// Transfer procedures: set the line, wake and identify the radio, say what is happening,
// then read, prepare or write; and the verification that reads the memory back. The port
// must be open; these neither open nor close it nor end the session.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "link/radio_protocol.h"

// What the link says once a radio is awake and its prepare reads begin.
inline constexpr const char* PREPARING_TEXT = "Preparing radio personality.";

// "Error - Check Connections. Recycle power on radio." with the port tried and how to
// choose another as its second line.
void report_no_wake(SerialPort& port);

// Opens a session and reads the whole memory into `image` (`length` bytes); the radio's
// identification (up to 2 characters and a NUL) into `identification` where one is given.
LinkFailure read_radio(SerialPort& port, std::uint8_t* image, int length,
                       const TransferControl* control = nullptr, char* identification = nullptr);
// Opens a session and fills the parts of the image the radio keeps: bytes 0 to 9, 2016 to
// 2046 and 1571.
// A stop request (the control's cancel flag) cuts the wake short.
LinkFailure prepare_radio(SerialPort& port, std::uint8_t* image, char identification[3],
                          const TransferControl* control = nullptr);
// Opens a session and writes the image.
LinkFailure write_radio(SerialPort& port, const std::uint8_t* image, int length,
                        const TransferControl* control = nullptr);
// Reads the memory back into `readback` and compares: none when equal, mismatch when the
// read succeeded and differs, or why the read failed (cancelled when stopped).
LinkFailure verify_radio(SerialPort& port, const std::uint8_t* image, std::uint8_t* readback,
                         int length, const TransferControl* control = nullptr);

// Where a memory read back first differs from the image written.
struct ImageDifference {
  std::size_t at = 0;
  std::uint8_t radio = 0;  // what the radio holds
  std::uint8_t image = 0;  // what was written
};
std::optional<ImageDifference> first_difference(std::span<const std::uint8_t> image,
                                                std::span<const std::uint8_t> readback);
// "07E5h: radio 12h, image 34h".
std::string difference_text(const ImageDifference& difference);
