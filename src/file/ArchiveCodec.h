// The archive stream of a parameter file: little-endian int32 and float32, and
// length-prefixed strings (UTF-16LE when written; single-byte Windows-1251 also read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

class ArchiveWriter {
  public:
    void writeInt32(std::int32_t v);
    void writeFloat32(float v);
    // UTF-8 in; the FF FE FF marker, the shortest length form, then UTF-16LE code units.
    void writeText(std::string_view utf8);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    void put(std::uint64_t v, int size);
    std::vector<std::uint8_t> bytes_;
};

enum class ArchiveError {
    None,
    End,            // the data ends inside the value
    LengthPastEnd,  // a text's length asks for more than the data still holds
    TooLong,        // a text longer than the reader's limit
    BadUtf16,       // an unpaired surrogate
    BadCp1251,      // a byte the single-byte code page does not define
};

// Reads values one after another from a bounded buffer. A failed read leaves the position
// where it was and says why; nothing is allocated beyond what the buffer holds.
class ArchiveReader {
  public:
    ArchiveReader(const std::uint8_t* data, std::size_t size,
                  std::uint64_t maxTextUnits = std::numeric_limits<std::uint64_t>::max())
        : data_(data), size_(size), maxTextUnits_(maxTextUnits) {}

    bool readInt32(std::int32_t& v);
    bool readFloat32(float& v);
    bool readText(std::string& utf8);

    ArchiveError error() const { return error_; }
    std::uint64_t textLength() const { return textLength_; }  // of the last text read or refused
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }

  private:
    bool get(std::uint64_t& v, int size);
    bool fail(ArchiveError e, std::size_t restore);
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t maxTextUnits_;
    std::size_t pos_ = 0;
    std::uint64_t textLength_ = 0;
    ArchiveError error_ = ArchiveError::None;
};
