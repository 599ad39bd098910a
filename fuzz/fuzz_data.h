#pragma once

// Decodes fuzz bytes into the values a target builds its input from. Every
// read is total: a target never has to check how many bytes are left, since
// an exhausted input reads as zeros (the smallest choice of every range), so
// short inputs stay meaningful and libFuzzer's mutations of a byte change
// one decision only.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace korvane::fuzz {

class fuzz_data {
  public:
    fuzz_data(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }

    bool flag() { return (byte() & 1) != 0; }

    // An integer in [low, high] (high >= low, a span of at most 65536).
    int integer(int low, int high) {
        const unsigned span = static_cast<unsigned>(high - low) + 1;
        unsigned value = byte();
        if (span > 256) value = (value << 8) | byte();
        return low + static_cast<int>(value % span);
    }

    // A number in [low, high] in steps of 1/65535 of the range; low and
    // high themselves are reached.
    double number(double low, double high) {
        const unsigned raw = (static_cast<unsigned>(byte()) << 8) | byte();
        return low + (high - low) * (raw / 65535.0);
    }

    // A finite number in [low, high] that is often one of the values where
    // geometry has its edge cases: the bounds, zero, one, a tiny value.
    double sane(double low, double high) {
        switch (byte() % 8) {
            case 0:
                return clamp(0.0, low, high);
            case 1:
                return clamp(1.0, low, high);
            case 2:
                return clamp(-1.0, low, high);
            case 3:
                return clamp(1e-9, low, high);
            default:
                return number(low, high);
        }
    }

    // Any double, the non-finite ones and the extremes included.
    double wild() {
        switch (byte() % 8) {
            case 0:
                return std::numeric_limits<double>::quiet_NaN();
            case 1:
                return std::numeric_limits<double>::infinity();
            case 2:
                return -std::numeric_limits<double>::infinity();
            case 3:
                return std::numeric_limits<double>::max();
            case 4:
                return std::numeric_limits<double>::denorm_min();
            case 5: {
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            default:
                return number(-1e6, 1e6);
        }
    }

    // The bytes not read yet, as text.
    std::string rest() {
        if (empty()) return {};
        std::string text(reinterpret_cast<const char*>(data_ + position_), size_ - position_);
        position_ = size_;
        return text;
    }

  private:
    static double clamp(double value, double low, double high) {
        return value < low ? low : (value > high ? high : value);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace korvane::fuzz
