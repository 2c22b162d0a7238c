/*
 * Runs a private Xvfb process and inspects its screen as an ordinary X client. The constructor
 * starts the server and learns its display number through a pipe; a non-empty name_ then marks it
 * as started. Window listing and screenshots each open and close their own connection, and they
 * give an empty list or false when there is no display. Screenshots are encoded here as PNG, with
 * zlib supplying compression and checksums.
 */
#include "tests/support/virtual_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace varnex::testing {
namespace {

const char* xvfbPath() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (::access(p, X_OK) == 0) return p;
  return nullptr;
}

// PNG stores integers with the highest byte first: 800 is written as 00 00 03 20.
void put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers type and data, which is why start is
// taken after the length. The type must have four characters.
void chunk(std::vector<unsigned char>& out, const char* type,
           const std::vector<unsigned char>& data) {
  put32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  const char* xvfb = xvfbPath();
  if (!xvfb) return;
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    // The write end stays open across exec, so Xvfb can be given its descriptor number.
    std::string fd = std::to_string(fds[1]);
    ::execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
            "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }
  // Xvfb writes the display number it took once it accepts clients.
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  // The 10 seconds apply to each wait for a byte. As the parent has closed its write end, an Xvfb
  // that exits early ends the loop through end of file. Reading "99\n" gives ":99"; reading
  // nothing leaves the name empty.
  while (::poll(&wait, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::vector<std::string> VirtualDisplay::windowTitles() const {
  std::vector<std::string> titles;
  if (!started()) return titles;
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return titles;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      char* title = nullptr;
      // The tests run in order: unmapped windows are never asked for a name, and windows without
      // one are left out.
      if (XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable && XFetchName(display, children[i], &title) && title) {
        titles.emplace_back(title);
      }
      if (title) XFree(title);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return titles;
}

bool VirtualDisplay::screenshot(const std::string& pngPath) const {
  if (!started()) return false;
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return false;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image =
      XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return XCloseDisplay(display), false;
  int width = attributes.width, height = attributes.height;
  std::vector<unsigned char> raw;
  // Each row takes one filter byte plus three bytes per pixel, so 800 by 600 needs 600 * 2401 =
  // 1440600 bytes.
  raw.reserve(size_t(height) * (1 + width * 3));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      // The shifts expect eight bits per channel, with red in bits 16 to 23, green in 8 to 15 and
      // blue lowest.
      raw.push_back((pixel & image->red_mask) >> 16);
      raw.push_back((pixel & image->green_mask) >> 8);
      raw.push_back(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);

  // The buffer starts at zlib's worst-case size. compress then overwrites packedSize with the real
  // length, and the resize keeps unused bytes out of the IDAT chunk.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<unsigned char> header;
  put32(header, uint32_t(width));
  put32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  FILE* out = std::fopen(pngPath.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  // fclose comes first so that the file is closed even after a short write, and a failed final
  // flush also gives false.
  return std::fclose(out) == 0 && ok;
}

}  // namespace varnex::testing
