/*
 * Opens a real X window and reads back what the server shows in it. abrir returns only once the
 * window is mapped, so callers can draw to it or read it at once. Xlib buffers requests, which is
 * why resizing and reading first synchronise with the server. The display connection and the
 * window belong to the object, and the destructor releases them.
 */
#include "xventana.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace dravel_hal::prueba {

namespace {
Display* dpy(void* display) { return static_cast<Display*>(display); }
}  // namespace

std::expected<std::shared_ptr<XVentana>, std::string> XVentana::abrir(uint32_t width,
                                                                      uint32_t height) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::unexpected(std::string("XOpenDisplay failed"));
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<XVentana> out(new XVentana());
  out->display_ = display;
  const int screen = DefaultScreen(display);
  out->window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                     0, BlackPixel(display, screen));
  // The event mask has to be set before mapping: without StructureNotifyMask no MapNotify would
  // arrive and the loop below would wait forever.
  XSelectInput(display, out->window_, StructureNotifyMask | ExposureMask);
  XMapWindow(display, out->window_);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  return out;
}

XVentana::~XVentana() {
  // The window goes first, since destroying it needs the open connection.
  if (window_) XDestroyWindow(dpy(display_), window_);
  if (display_) XCloseDisplay(dpy(display_));
}

TamanoFisico XVentana::tamano_interior() const {
  XWindowAttributes attributes;
  XGetWindowAttributes(dpy(display_), window_, &attributes);
  return {static_cast<uint32_t>(attributes.width), static_cast<uint32_t>(attributes.height)};
}

XlibHandles XVentana::xlib() const { return {display_, window_}; }

void XVentana::redimensionar(uint32_t width, uint32_t height) {
  XResizeWindow(dpy(display_), window_, width, height);
  XSync(dpy(display_), False);
  // Takes the resize notifications out of the queue so they do not pile up there.
  for (XEvent event; XCheckTypedWindowEvent(dpy(display_), window_, ConfigureNotify, &event);) {
  }
}

std::vector<uint8_t> XVentana::leer_pixeles() const {
  XSync(dpy(display_), False);
  // The size is asked from the server on each read, so the image matches the window after a
  // resize.
  const TamanoFisico size = tamano_interior();
  XImage* image =
      XGetImage(dpy(display_), window_, 0, 0, size.width, size.height, AllPlanes, ZPixmap);
  std::vector<uint8_t> out;
  if (!image) return out;
  out.reserve(size_t{size.width} * size.height * 4);
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      const unsigned long pixel = XGetPixel(image, int(x), int(y));
      // The mask picks the channel and its count of trailing zeros moves it down to bit 0: with a
      // red mask of 0xff0000, pixel 0x123456 gives 0x120000 >> 16 = 0x12.
      out.push_back(uint8_t((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)));
      out.push_back(uint8_t((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)));
      out.push_back(uint8_t((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
      out.push_back(255);
    }
  }
  XDestroyImage(image);
  return out;
}

}  // namespace dravel_hal::prueba
