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

} // namespace png_detail

// The image, or none for a file this reader does not take.
inline std::optional<PngImage> read_png(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    return std::nullopt;
  }
  PngImage image;
  std::string compressed;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = png_detail::big_endian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) {
      return std::nullopt;
    }
    if (type == "IHDR") {
      image.width = png_detail::big_endian(bytes, at + 8);
      image.height = png_detail::big_endian(bytes, at + 12);
      const auto depth = static_cast<std::uint8_t>(bytes[at + 16]);
      const auto colour_type = static_cast<std::uint8_t>(bytes[at + 17]);
      const auto interlaced = static_cast<std::uint8_t>(bytes[at + 20]);
      constexpr std::array<std::size_t, 7> channels_of_type{1, 0, 3, 0, 2, 0, 4};
      if (depth != 8 || interlaced != 0 || colour_type >= channels_of_type.size() ||
          channels_of_type[colour_type] == 0) {
        return std::nullopt;
      }
      image.channels = channels_of_type[colour_type];
    } else if (type == "IDAT") {
      compressed += bytes.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const std::size_t stride = image.width * image.channels;
  std::vector<std::uint8_t> filtered((stride + 1) * image.height);
  auto size = static_cast<uLongf>(filtered.size());
  if (image.channels == 0 ||
      uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      size != filtered.size()) {
    return std::nullopt;
  }
  image.pixels.resize(stride * image.height);
  for (std::size_t row = 0; row < image.height; ++row) {
    const std::uint8_t filter = filtered[row * (stride + 1)];
    const std::uint8_t* source = &filtered[row * (stride + 1) + 1];
    std::uint8_t* target = &image.pixels[row * stride];
    for (std::size_t at = 0; at < stride; ++at) {
      const int left = at >= image.channels ? target[at - image.channels] : 0;
      const int up = row > 0 ? target[at - stride] : 0;
      const int up_left = row > 0 && at >= image.channels ? target[at - stride - image.channels] : 0;
      int predicted = 0;
      switch (filter) {
      case 0: break;
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = (left + up) / 2; break;
      case 4: predicted = png_detail::paeth(left, up, up_left); break;
      default: return std::nullopt;
      }
      target[at] = static_cast<std::uint8_t>(source[at] + predicted);
    }
  }
  return image;
}

} // namespace testing_support
