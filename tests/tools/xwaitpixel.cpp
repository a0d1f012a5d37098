// Waits until one pixel of the X screen is within a tolerance of a colour, reading it straight
// from the server as fast as it answers, and prints the seconds since the Unix epoch at which it
// was seen. Benchmarks use it to time the first picture without the delay of a screenshot tool.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: efir_xwaitpixel X Y R G B TOLERANCE TIMEOUT-SECONDS\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const long want[3] = {std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5])};
    const long tolerance = std::atol(argv[6]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[7]));
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "efir_xwaitpixel: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    while (std::chrono::steady_clock::now() < deadline) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) break;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const long got[3] = {long((pixel >> 16) & 0xFF), long((pixel >> 8) & 0xFF),
                             long(pixel & 0xFF)};
        bool near = true;
        for (int i = 0; i < 3; ++i) near = near && std::labs(got[i] - want[i]) <= tolerance;
        if (near) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%.4f\n", std::chrono::duration<double>(now).count());
            XCloseDisplay(display);
            return 0;
        }
    }
    XCloseDisplay(display);
    std::fprintf(stderr, "efir_xwaitpixel: the pixel did not come\n");
    return 1;
}
