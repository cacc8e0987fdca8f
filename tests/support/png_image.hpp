// Just enough of PNG to look at a screenshot: 8-bit grey, RGB or RGBA, not
// interlaced, every row's filter undone.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t channels = 0;        // bytes per pixel
  std::vector<std::uint8_t> pixels; // row after row, without filter bytes

  // The pixel's bytes packed in one number, to tell colours apart.
  std::uint32_t colour(std::size_t index) const {
    std::uint32_t packed = 0;
    for (std::size_t channel = 0; channel < channels; ++channel) {
      packed = packed << 8U | pixels[index * channels + channel];
    }
    return packed;
  }
};

namespace png_detail {

inline std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t index = at; index < at + 4; ++index) {
    value = value << 8U | static_cast<std::uint8_t>(bytes[index]);
  }
  return value;
}

inline std::uint8_t paeth(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) {
    return static_cast<std::uint8_t>(left);
  }
  return static_cast<std::uint8_t>(to_up <= to_up_left ? up : up_left);
}

// The image's header and its compressed rows, or false for a file this
// reader does not take.
inline bool read_chunks(const std::string& bytes, PngImage& image, std::string& compressed) {
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    return false;
  }
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = png_detail::big_endian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) {
      return false;
    }
    if (type == "IHDR") {
      image.width = png_detail::big_endian(bytes, at + 8);
      image.height = png_detail::big_endian(bytes, at + 12);
      const auto depth = static_cast<std::uint8_t>(bytes[at + 16]);
      const auto colour_type = static_cast<std::uint8_t>(bytes[at + 17]);
      const auto interlaced = static_cast<std::uint8_t>(bytes[at + 20]);
      constexpr std::array<std::size_t, 7> channels_of_type{1, 0, 3, 0, 2, 0, 4};
      if (depth != 8 || interlaced != 0 || colour_type >= channels_of_type.size()) {
        return false;
      }
      image.channels = channels_of_type[colour_type];
    } else if (type == "IDAT") {
      compressed += bytes.substr(at + 8, length);
    }
    at += 12 + length;
  }
  return image.channels != 0;
}

// Undoes each row's filter into the image's pixels; false for a filter PNG
// does not have.
inline bool unfilter(const std::vector<std::uint8_t>& filtered, PngImage& image) {
  const std::size_t stride = image.width * image.channels;
  image.pixels.resize(stride * image.height);
  std::vector<std::uint8_t>& pixels = image.pixels;
  const std::size_t channels = image.channels;
  for (std::size_t row = 0; row < image.height; ++row) {
    const std::uint8_t filter = filtered[row * (stride + 1)];
    if (filter > 4) {
      return false;
    }
    for (std::size_t at = row * stride; at < (row + 1) * stride; ++at) {
      const bool has_left = at - row * stride >= channels;
      const int left = has_left ? pixels[at - channels] : 0;
      const int up = row > 0 ? pixels[at - stride] : 0;
      const int up_left = row > 0 && has_left ? pixels[at - stride - channels] : 0;
      const std::array<int, 5> predicted{0, left, up, (left + up) / 2, png_detail::paeth(left, up, up_left)};
      pixels[at] = static_cast<std::uint8_t>(filtered[at + row + 1] + predicted[filter]);
    }
  }
  return true;
}

} // namespace png_detail

// The image, or none for a file this reader does not take.
inline std::optional<PngImage> read_png(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  PngImage image;
  std::string compressed;
  if (!png_detail::read_chunks(bytes, image, compressed)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> filtered((image.width * image.channels + 1) * image.height);
  auto size = static_cast<uLongf>(filtered.size());
  if (uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      size != filtered.size() || !png_detail::unfilter(filtered, image)) {
    return std::nullopt;
  }
  return image;
}

} // namespace testing_support
