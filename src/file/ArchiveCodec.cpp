/*
 * Writes and reads the archive's numbers and texts byte by byte, so the format does not depend on
 * the machine's byte order. ArchiveWriter appends to a vector through put; ArchiveReader takes
 * bytes through get, which checks the bounds, and reports failures through fail. A text's length
 * grows through 1, 2, 4 and 8 byte forms, where an all-ones value announces the next wider form.
 * The two text routines must agree on these forms.
 */
#include "file/ArchiveCodec.h"

#include <bit>
#include <cstring>

#include "model/TextCodec.h"

void ArchiveWriter::put(std::uint64_t v, int size) {
    // Lowest byte first: 0x1234 with size 2 becomes 34 12.
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ArchiveWriter::writeInt32(std::int32_t v) {
    put(static_cast<std::uint32_t>(v), 4);
}

void ArchiveWriter::writeFloat32(float v) {
    put(std::bit_cast<std::uint32_t>(v), 4);
}

void ArchiveWriter::writeText(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    const std::uint64_t n = units.size();
    put(0xFF, 1);
    // Low byte first this gives FE FF, completing the FF FE FF marker.
    put(0xFFFE, 2);
    // The limits are strict because 0xFF and 0xFFFF are escapes, and 0xFFFE is kept out of the
    // two-byte form as well since it serves as the marker. A text of 300 units gets FF, then 2C
    // 01.
    if (n < 0xFF) {
        put(n, 1);
    } else {
        put(0xFF, 1);
        if (n < 0xFFFE) {
            put(n, 2);
        } else {
            put(0xFFFF, 2);
            if (n < 0xFFFFFFFF) {
                put(n, 4);
            } else {
                put(0xFFFFFFFF, 4);
                put(n, 8);
            }
        }
    }
    for (char16_t u : units) put(u, 2);
}

bool ArchiveReader::get(std::uint64_t& v, int size) {
    // pos_ never passes size_, so the subtraction cannot wrap; on failure neither `v` nor the
    // position changes.
    if (size_ - pos_ < static_cast<std::size_t>(size)) return false;
    v = 0;
    for (int i = 0; i < size; ++i)
        v |= static_cast<std::uint64_t>(data_[pos_ + static_cast<std::size_t>(i)]) << (8 * i);
    pos_ += static_cast<std::size_t>(size);
    return true;
}

// A later successful read does not clear error_, so it describes the latest failure, not the
// latest call.
bool ArchiveReader::fail(ArchiveError e, std::size_t restore) {
    error_ = e;
    pos_ = restore;
    return false;
}

bool ArchiveReader::readInt32(std::int32_t& v) {
    std::uint64_t raw = 0;
    if (!get(raw, 4)) return fail(ArchiveError::End, pos_);
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    return true;
}

bool ArchiveReader::readFloat32(float& v) {
    std::uint64_t raw = 0;
    if (!get(raw, 4)) return fail(ArchiveError::End, pos_);
    v = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    return true;
}

bool ArchiveReader::readText(std::string& utf8) {
    // Reading the length moves the position, so every failure below goes back to this point.
    const std::size_t start = pos_;
    bool wide = false;
    std::uint64_t len = 0;
    std::uint64_t w = 0;
    if (!get(len, 1)) return fail(ArchiveError::End, start);
    // A first byte below 0xFF is itself the length of a single-byte text: 05 means five
    // Windows-1251 bytes follow.
    if (len == 0xFF) {
        if (!get(w, 2)) return fail(ArchiveError::End, start);
        bool haveLength = false;
        if (w == 0xFFFE) {
            wide = true;
            if (!get(len, 1)) return fail(ArchiveError::End, start);
            haveLength = len < 0xFF;
            // An escaped wide length puts the two-byte length into `w` in place of the marker, so
            // both kinds of text share the steps below.
            if (!haveLength && !get(w, 2)) return fail(ArchiveError::End, start);
        }
        if (!haveLength) {
            if (w < 0xFFFF) {
                len = w;
            } else {
                if (!get(len, 4)) return fail(ArchiveError::End, start);
                if (len == 0xFFFFFFFF && !get(len, 8)) return fail(ArchiveError::End, start);
            }
        }
    }
    // Stored before the checks so that textLength() can also report a refused length.
    textLength_ = len;
    if (len > maxTextUnits_) return fail(ArchiveError::TooLong, start);
    // Compare counts, never byte sizes: a 64-bit length doubled could wrap.
    const std::size_t left = size_ - pos_;
    if (len > (wide ? left / 2 : left)) return fail(ArchiveError::LengthPastEnd, start);
    const auto n = static_cast<std::size_t>(len);
    const std::uint8_t* p = data_ + pos_;
    if (wide) {
        std::u16string units(n, u'\0');
        for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        // The position moves past the text only once the conversion has succeeded.
        if (!Utf16ToUtf8(units, utf8)) return fail(ArchiveError::BadUtf16, start);
        pos_ += 2 * n;
    } else {
        if (!Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n), utf8)) {
            return fail(ArchiveError::BadCp1251, start);
        }
        pos_ += n;
    }
    return true;
}
