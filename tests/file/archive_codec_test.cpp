/*
 * Pins down the archive's value encoding from both sides: literal bytes fix what ArchiveWriter
 * produces, and hand-built buffers fix what ArchiveReader accepts and refuses. Text passes through
 * a length prefix, then UTF-16 units or Windows-1251 bytes, and reaches the caller as UTF-8. The
 * failing reads share one contract: the caller's variable keeps its old value and the position
 * stays at the start of the value. The TextCodec conversions are tested directly at the end, with
 * the operating system's converter as the reference for the code page.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file/ArchiveCodec.h"
#include "model/TextCodec.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh writer for each call, so the result holds one text value and nothing else.
Bytes Written(const std::string& utf8) {
    ArchiveWriter w;
    w.writeText(utf8);
    return w.bytes();
}

// Appends the low size bytes of v, lowest first, whatever the host's byte order: Append(b, 8, 2)
// adds 08 00. Size may be at most 8, or the shift would reach the width of v.
void Append(Bytes& b, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

TEST(ArchiveWriter, ByteExactValues) {
    EXPECT_EQ(Written("1"), (Bytes{0xFF, 0xFE, 0xFF, 0x01, 0x31, 0x00}));
    EXPECT_EQ(Written(""), (Bytes{0xFF, 0xFE, 0xFF, 0x00}));
    // "Вкл": U+0412 U+043A U+043B
    EXPECT_EQ(Written("Вкл"), (Bytes{0xFF, 0xFE, 0xFF, 0x03, 0x12, 0x04, 0x3A, 0x04, 0x3B, 0x04}));
    // A character outside the BMP is one surrogate pair: two code units.
    EXPECT_EQ(Written("\xF0\x9F\x98\x80"), (Bytes{0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}));
    // Numbers carry no marker or length, so three values take exactly 12 bytes. 10.0f is
    // 0x41200000, stored as 00 00 20 41.
    ArchiveWriter w;
    w.writeFloat32(10.0f);
    w.writeInt32(-2);
    w.writeInt32(0x01020304);
    EXPECT_EQ(w.bytes(), (Bytes{0x00, 0x00, 0x20, 0x41, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01}));
}

TEST(ArchiveWriter, LengthFormsAtTheirBoundaries) {
    // 0xFF in the one-byte count announces a wider one, so 254 is the last length that fits there.
    // The 16-bit form stops at 65533: 0xFFFF is the next escape, and FF followed by 0xFFFE would
    // spell the wide-text marker FF FE FF itself. 70000 is 0x11170, hence 70 11 01 00.
    const struct {
        std::size_t units;
        Bytes prefix;
    } cases[] = {
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        const std::string text(c.units, 'a');
        const Bytes b = Written(text);
        // Fatal, because the next line slices off the prefix and needs the buffer to be at least
        // that long. Each 'a' takes two bytes: 254 units give 4 + 508 = 512.
        ASSERT_EQ(b.size(), c.prefix.size() + 2 * c.units) << c.units;
        EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<long>(c.prefix.size())), c.prefix) << c.units;
        ArchiveReader r(b.data(), b.size());
        std::string back;
        ASSERT_TRUE(r.readText(back)) << c.units;
        EXPECT_EQ(back, text);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

// Every length form the format allows, for both character widths, including the
// non-shortest ones a reader must still take.
TEST(ArchiveReader, EveryLengthForm) {
    const std::u16string wideText = u"Четность";                    // 8 code units
    const std::string narrow = "\xD7\xE5\xF2\xED\xEE\xF1\xF2\xFC";  // the same word in Windows-1251
    // Forms 0 to 3 hold the count in 1, 2, 4 or 8 bytes, each wider one preceded by the all-ones
    // values of the narrower ones. Form 3 therefore spends 1 + 2 + 4 + 8 = 15 bytes on a count of
    // 8.
    for (int form = 0; form < 4; ++form) {
        for (bool wide : {false, true}) {
            Bytes b;
            if (wide) Append(b, 0xFFFEFF, 3);  // FF FE FF
            // The count is in code units, not bytes, so the same 8 serves 16 bytes of wide text
            // and 8 of narrow.
            const std::uint64_t n = 8;
            switch (form) {
                case 0:
                    Append(b, n, 1);
                    break;
                case 1:
                    Append(b, 0xFF, 1), Append(b, n, 2);
                    break;
                case 2:
                    Append(b, 0xFF, 1), Append(b, 0xFFFF, 2), Append(b, n, 4);
                    break;
                case 3:
                    Append(b, 0xFF, 1), Append(b, 0xFFFF, 2), Append(b, 0xFFFFFFFF, 4), Append(b, n, 8);
                    break;
            }
            if (wide) {
                for (char16_t u : wideText) Append(b, u, 2);
            } else {
                b.insert(b.end(), narrow.begin(), narrow.end());
            }
            // Must be left unread: a reader that takes one byte too many leaves 0 remaining
            // instead of 1.
            b.push_back(0x77);  // the next value
            ArchiveReader r(b.data(), b.size());
            std::string text;
            ASSERT_TRUE(r.readText(text)) << form << wide;
            EXPECT_EQ(text, "Четность") << form << wide;
            EXPECT_EQ(r.remaining(), 1u) << form << wide;
        }
    }
}

TEST(ArchiveReader, SingleByteWindows1251) {
    // "Включен" and the whole upper half of the code page as one string.
    const Bytes on = {0x07, 0xC2, 0xEA, 0xEB, 0xFE, 0xF7, 0xE5, 0xED};
    ArchiveReader r(on.data(), on.size());
    std::string text;
    ASSERT_TRUE(r.readText(text));
    EXPECT_EQ(text, "Включен");
    // One input byte may become several in UTF-8: these three characters take 3 + 3 + 2 bytes.
    const Bytes euro = {0x03, 0x88, 0xB9, 0xA8};
    ArchiveReader e(euro.data(), euro.size());
    ASSERT_TRUE(e.readText(text));
    EXPECT_EQ(text, "€№Ё");
    // 0x98 has no character in Windows-1251.
    const Bytes hole = {0x02, 0x41, 0x98};
    ArchiveReader h(hole.data(), hole.size());
    // The valid 'A' before the bad byte must not leak into the output either.
    text = "kept";
    EXPECT_FALSE(h.readText(text));
    EXPECT_EQ(h.error(), ArchiveError::BadCp1251);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(h.position(), 0u);
}

TEST(ArchiveReader, LengthsPastTheEndAllocateNothing) {
    // End means the marker or the length field is itself incomplete; LengthPastEnd means the
    // length was read whole but asks for more than is left. In the first case 2 units need 4 bytes
    // and 3 remain.
    const struct {
        const char* what;
        Bytes b;
        ArchiveError e;
    } cases[] = {
        {"one byte past", {0xFF, 0xFE, 0xFF, 0x02, 0x31, 0x00, 0x32}, ArchiveError::LengthPastEnd},
        {"narrow one past", {0x03, 0x41, 0x42}, ArchiveError::LengthPastEnd},
        {"32-bit huge",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00},
         ArchiveError::LengthPastEnd},
        // 2^63 code units: doubling it would wrap to 0.
        {"64-bit doubled wraps",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x80},
         ArchiveError::LengthPastEnd},
        {"64-bit all ones",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         ArchiveError::LengthPastEnd},
        {"64-bit length cut", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, ArchiveError::End},
        {"marker only", {0xFF, 0xFE, 0xFF}, ArchiveError::End},
        {"empty", {}, ArchiveError::End},
        {"lone high surrogate", {0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8}, ArchiveError::BadUtf16},
        {"lone low surrogate", {0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xDC, 0x41, 0x00}, ArchiveError::BadUtf16},
        {"pair reversed", {0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xDE, 0x3D, 0xD8}, ArchiveError::BadUtf16},
    };
    for (const auto& c : cases) {
        // For the empty case data() may be null, so the reader has to accept a null pointer with
        // size 0.
        ArchiveReader r(c.b.data(), c.b.size());
        std::string text = "kept";
        EXPECT_FALSE(r.readText(text)) << c.what;
        EXPECT_EQ(r.error(), c.e) << c.what;
        EXPECT_EQ(r.position(), 0u) << c.what;
        EXPECT_EQ(text, "kept") << c.what;
    }
}

TEST(ArchiveReader, TextLimit) {
    const Bytes b = Written(std::string(10, 'x'));
    // The third argument is an inclusive limit in characters, not bytes: these 10 letters occupy
    // 20 bytes, yet a limit of 10 lets them through. After a refusal textLength() still gives the
    // length that was declared.
    ArchiveReader limited(b.data(), b.size(), 9);
    std::string text;
    EXPECT_FALSE(limited.readText(text));
    EXPECT_EQ(limited.error(), ArchiveError::TooLong);
    EXPECT_EQ(limited.textLength(), 10u);
    ArchiveReader enough(b.data(), b.size(), 10);
    EXPECT_TRUE(enough.readText(text));
}

TEST(ArchiveReader, NumbersAndShortData) {
    const Bytes b = {0x00, 0x00, 0x20, 0x41, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x02};
    ArchiveReader r(b.data(), b.size());
    float f = 0;
    std::int32_t i = 0;
    ASSERT_TRUE(r.readFloat32(f));
    EXPECT_EQ(f, 10.0f);
    ASSERT_TRUE(r.readInt32(i));
    EXPECT_EQ(i, 0x7FFFFFFF);
    i = 5;
    // Two bytes remain where four are needed. The position stays at 8, after the float and the
    // first integer.
    EXPECT_FALSE(r.readInt32(i));
    EXPECT_EQ(r.error(), ArchiveError::End);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(r.position(), 8u);
}

// The system's own converter for one Windows-1251 byte, as UTF-8; empty when it has none.
std::string SystemCp1251(unsigned char byte) {
    const char in[1] = {static_cast<char>(byte)};
#ifdef _WIN32
    wchar_t wide[2] = {};
    // Without MB_ERR_INVALID_CHARS an unmapped byte could be replaced silently instead of making
    // the call fail.
    if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, in, 1, wide, 2) != 1) return {};
    std::string utf8;
    return Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(wide[0])), utf8) ? utf8 : std::string();
#else
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    char out[8] = {};
    // iconv takes a non-const source pointer but does not write through it.
    char* src = const_cast<char*>(in);
    char* dst = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote: for the euro sign 8 - 5 = 3 bytes. Passing the length
    // keeps byte 0 as a one-character string, distinct from the empty string that means no
    // conversion.
    return rc == static_cast<std::size_t>(-1) ? std::string() : std::string(out, sizeof out - outLeft);
#endif
}

TEST(TextCodec, Cp1251TableAgreesWithTheSystemConverter) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;  // the hole: one system refuses it, the other passes it through
        const std::string expected = SystemCp1251(static_cast<unsigned char>(b));
        // A system without this converter fails here instead of passing with nothing compared.
        ASSERT_FALSE(expected.empty()) << "byte " << b;
        std::string ours;
        ASSERT_TRUE(Cp1251ToUtf8(std::string(1, static_cast<char>(b)), ours)) << "byte " << b;
        EXPECT_EQ(ours, expected) << "byte " << b;
    }
    std::string kept = "kept";
    EXPECT_FALSE(Cp1251ToUtf8("A\x98", kept));
    EXPECT_EQ(kept, "kept");
    // Empty input is a success, so unlike the failure above it does replace the old contents.
    ASSERT_TRUE(Cp1251ToUtf8("", kept));
    EXPECT_EQ(kept, "");
}

TEST(TextCodec, Utf8ToUtf16ReplacesMalformedInput) {
    EXPECT_EQ(Utf8ToUtf16("Aя€"), u"Aя€");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    // The literal is split because a hex escape takes in every hex digit after it, and 'b' is one.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    // Each malformed byte gets its own U+FFFD. Even E2 82, a proper beginning of the euro sign,
    // gives two rather than one for the whole fragment.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong '/'
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");            // cut short
    std::string back;
    ASSERT_TRUE(Utf16ToUtf8(u"\U0001F600я", back));
    EXPECT_EQ(back, "\xF0\x9F\x98\x80я");
    // U+0000 is an ordinary character here, not a terminator, so both strings are built with an
    // explicit count.
    ASSERT_TRUE(Utf16ToUtf8(std::u16string(1, u'\0'), back));
    EXPECT_EQ(back, std::string(1, '\0'));
}

}  // namespace
