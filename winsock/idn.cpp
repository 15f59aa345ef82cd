#include "winsock/widen.h"
#include "winsock/winsock.h"

#include <cstdint>

namespace {
constexpr std::uint64_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;

char digit(std::uint64_t d)
{
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first)
{
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
        delta /= base - tmin;
        k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
}

std::string encode_label(std::u16string_view label)
{
    struct overflow : winsock::error {
        overflow() : error("punycode overflow", 0, cause::other) {}
    };
    auto add = [](std::uint64_t& value, std::uint64_t amount) {
        if (value + amount < value) throw overflow();
        value += amount;
    };

    std::string out;
    for (char16_t c : label)
        if (c < 0x80) out += static_cast<char>(c);
    std::uint64_t const b = out.size();
    if (b == label.size()) return out;
    if (b > 0) out += '-';

    std::uint64_t n = 0x80, delta = 0, bias = 72, h = b;
    while (h < label.size()) {
        std::uint64_t m = 0xFFFF;
        for (char16_t c : label)
            if (c >= n && c < m) m = c;
        std::uint64_t const step = m - n;
        if (step && h + 1 > UINT64_MAX / step) throw overflow();
        add(delta, step * (h + 1));
        n = m;
        for (char16_t c : label) {
            if (c < n) add(delta, 1);
            if (c != n) continue;
            std::uint64_t q = delta;
            for (std::uint64_t k = base;; k += base) {
                std::uint64_t const t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
                if (q < t) break;
                out += digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digit(q);
            bias = adapt(delta, h + 1, h == b);
            delta = 0;
            ++h;
        }
        add(delta, 1);
        ++n;
    }
    return "xn--" + out;
}
} // namespace

std::string winsock::idn(std::u16string_view host)
{
    std::string out;
    for (;;) {
        auto const dot = host.find(u'.');
        out += encode_label(host.substr(0, dot));
        if (dot == host.npos) return out;
        out += '.';
        host.remove_prefix(dot + 1);
    }
}

std::string winsock::idn(std::string_view host)
{
    for (char c : host)
        if (static_cast<unsigned char>(c) & 0x80) return idn(widen_ansi(host));
    return std::string(host);
}
