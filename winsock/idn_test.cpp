/*
 * Checks host names against known Punycode results, from the RFC 3492 samples to short hosts that
 * each exercise a rule or two. The sample test feeds single labels and adds the prefix to the
 * expected digits itself, once lower_digits has brought them to the encoder's case; the label test
 * compares whole hosts, dots included. The remaining tests cover surrogate pairs and the narrow
 * overload. No state is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "winsock/winsock.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
// The initializer-list constructor takes the numbers as they stand, one UTF-16 code unit each, so
// a character above U+FFFF would have to be given as two surrogates.
std::u16string from_code_points(std::initializer_list<char16_t> points)
{
    return points;
}

// The samples print some letters of the Punycode digits in upper case as decoding hints;
// this encoder writes lower case only, while the copied basic characters keep their case.
std::string lower_digits(std::string expected)
{
    auto const dash = expected.rfind('-');
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (auto i = dash == expected.npos ? 0 : dash + 1; i < expected.size(); ++i)
        expected[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(expected[i])));
    return expected;
}
} // namespace

struct rfc_sample {
    char const* name;
    std::u16string label;
    // Bare Punycode, without the xn-- that idn puts in front.
    std::string punycode;
};

// RFC 3492, section 7.1 (the all-ASCII sample S is left out: such a label passes unchanged).
TEST(idn, rfc3492_samples)
{
    rfc_sample const samples[] = {
        {"A Arabic",
         from_code_points({0x0644, 0x064A, 0x0647, 0x0645, 0x0627, 0x0628, 0x062A, 0x0643, 0x0644,
                           0x0645, 0x0648, 0x0634, 0x0639, 0x0631, 0x0628, 0x064A, 0x061F}),
         "egbpdaj6bu4bxfgehfvwxn"},
        {"B Chinese simplified",
         from_code_points({0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587}),
         "ihqwcrb4cv8a8dqg056pqjye"},
        {"C Chinese traditional",
         from_code_points({0x4ED6, 0x5011, 0x7232, 0x4EC0, 0x9EBD, 0x4E0D, 0x8AAA, 0x4E2D, 0x6587}),
         "ihqwctvzc91f659drss3x8bo0yb"},
        {"D Czech", u"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky",
         "Proprostnemluvesky-uyb24dma41a"},
        {"E Hebrew",
         from_code_points({0x05DC, 0x05DE, 0x05D4, 0x05D4, 0x05DD, 0x05E4, 0x05E9, 0x05D5,
                           0x05D8, 0x05DC, 0x05D0, 0x05DE, 0x05D3, 0x05D1, 0x05E8, 0x05D9,
                           0x05DD, 0x05E2, 0x05D1, 0x05E8, 0x05D9, 0x05EA}),
         "4dbcagdahymbxekheh6e0a7fei0b"},
        {"F Hindi",
         from_code_points({0x092F, 0x0939, 0x0932, 0x094B, 0x0917, 0x0939, 0x093F, 0x0928,
                           0x094D, 0x0926, 0x0940, 0x0915, 0x094D, 0x092F, 0x094B, 0x0902,
                           0x0928, 0x0939, 0x0940, 0x0902, 0x092C, 0x094B, 0x0932, 0x0938,
                           0x0915, 0x0924, 0x0947, 0x0939, 0x0948, 0x0902}),
         "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
        {"G Japanese",
         from_code_points({0x306A, 0x305C, 0x307F, 0x3093, 0x306A, 0x65E5, 0x672C, 0x8A9E, 0x3092,
                           0x8A71, 0x3057, 0x3066, 0x304F, 0x308C, 0x306A, 0x3044, 0x306E, 0x304B}),
         "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {"H Korean",
         from_code_points({0xC138, 0xACC4, 0xC758, 0xBAA8, 0xB4E0, 0xC0AC, 0xB78C, 0xB4E4,
                           0xC774, 0xD55C, 0xAD6D, 0xC5B4, 0xB97C, 0xC774, 0xD574, 0xD55C,
                           0xB2E4, 0xBA74, 0xC5BC, 0xB9C8, 0xB098, 0xC88B, 0xC744, 0xAE4C}),
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
        {"I Russian", from_code_points({0x043F, 0x043E, 0x0447, 0x0435, 0x043C, 0x0443, 0x0436,
                                        0x0435, 0x043E, 0x043D, 0x0438, 0x043D, 0x0435, 0x0433,
                                        0x043E, 0x0432, 0x043E, 0x0440, 0x044F, 0x0442, 0x043F,
                                        0x043E, 0x0440, 0x0443, 0x0441, 0x0441, 0x043A, 0x0438}),
         "b1abfaaepdrnnbgefbaDotcwatmq2g4l"},
        {"J Spanish", u"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
         "PorqunopuedensimplementehablarenEspaol-fmd56a"},
        {"K Vietnamese", u"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
         "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
        {"L", u"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
        {"M", u"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
         "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"N", u"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
         "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
        {"O", u"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
        {"P", u"Maji\u3067Koi\u3059\u308B5\u79D2\u524D", "MajiKoi5-783gue6qz075azm5e"},
        {"Q", u"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
        {"R", u"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    };
    for (auto const& sample : samples)
        EXPECT_EQ(winsock::idn(sample.label), "xn--" + lower_digits(sample.punycode))
            << sample.name;
}

// A lone ü has no ASCII letters to copy, so no hyphen is added and its delta of 0xFC - 0x80 = 124
// gives tda. The case ending in U+0080 shows that units are encoded by value, not by position:
// that one goes first, with a delta of 0, written as the digit a.
TEST(idn, labels)
{
    struct {
        std::u16string host;
        // Letter case is kept, and empty labels stay empty, so the outer dots of "..bücher." come
        // back in place.
        std::string ascii;
    } const cases[] = {
        {u"", ""},
        {u"Mail.Example.COM", "Mail.Example.COM"},
        {u"b\u00FCcher", "xn--bcher-kva"},
        {u"\u00FC", "xn--tda"},
        {u"\u65E5\u672C", "xn--wgv71a"},
        {u"imap.b\u00FCcher.example", "imap.xn--bcher-kva.example"},
        {u"b\u00FCcher.b\u00FCcher", "xn--bcher-kva.xn--bcher-kva"},
        {u"..b\u00FCcher.", "..xn--bcher-kva."},
        // Only the ASCII full stop separates labels; the ideographic one is encoded.
        {u"a\u3002b", "xn--ab-r13a"},
        // U+FFFF is the highest code unit there is, also the start of the search for the next
        // one to encode (outside oracle: Python's punycode codec).
        {u"a\uFFFF", "xn--a-u10i"},
        {u"\uFFFF\uFFFF", "xn--1n7ca"},
        {u"\u00FF\uFFFF\u0080", "xn--a7w6668d"},
    };
    for (auto const& c : cases) EXPECT_EQ(winsock::idn(c.host), c.ascii) << c.ascii;
}

// Code units outside the Basic Multilingual Plane count one per surrogate.
TEST(idn, surrogates_are_code_units)
{
    // U+1F600 is the pair D83D DE00: the lower unit is encoded first, as 8c9b, then the other as
    // k9h.
    EXPECT_EQ(winsock::idn(std::u16string_view(u"\U0001F600")), "xn--8c9bk9h");
}

TEST(idn, narrow_form)
{
    EXPECT_EQ(winsock::idn(std::string_view("Imap.Example.com")), "Imap.Example.com");
    EXPECT_EQ(winsock::idn(std::string_view("")), "");
#ifdef _WIN32
    // The narrow form is the ANSI code page: build the input with the system's converter.
    char narrow[64] = {};
    // The length of -1 converts the terminator too, which is where the string_view built from the
    // array ends.
    WideCharToMultiByte(CP_ACP, 0, L"b\u00FCcher.example", -1, narrow, sizeof narrow, nullptr,
                        nullptr);
    EXPECT_EQ(winsock::idn(std::string_view(narrow)), "xn--bcher-kva.example");
#else
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "cher" is one. C3 BC is ü in UTF-8, the encoding expected of narrow hosts on this branch.
    EXPECT_EQ(winsock::idn(std::string_view("b\xC3\xBC"
                                            "cher.example")),
              "xn--bcher-kva.example");
#endif
}
