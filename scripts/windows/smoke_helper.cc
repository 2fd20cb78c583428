// Drives the window in the Windows smoke run, as a user would:
//   smoke_helper rows X0 Y0 X1 Y1   prints how many lines of text the client
//                                   rectangle shows
//   smoke_helper click X Y          clicks the left button at a client point
// Each waits up to a minute for a visible window whose caption starts with
// "M.I.R.V.A.L.D.".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <vector>

namespace {

HWND found = nullptr;

BOOL CALLBACK Visit(HWND window, LPARAM) {
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  if (IsWindowVisible(window) && wcsncmp(caption, L"M.I.R.V.A.L.D.", 14) == 0) {
    found = window;
    return FALSE;
  }
  return TRUE;
}

HWND AwaitWindow() {
  for (int i = 0; i < 600 && found == nullptr; ++i) {
    EnumWindows(Visit, 0);
    if (found == nullptr) Sleep(100);
  }
  return found;
}

// The client area's pixels, 0x00RRGGBB, row by row.
std::vector<unsigned> Grab(HWND window, int* width, int* height) {
  RECT client{};
  GetClientRect(window, &client);
  *width = client.right;
  *height = client.bottom;
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, *width, *height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, *width, *height, screen, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = *width;
  info.bmiHeader.biHeight = -*height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned> pixels(static_cast<size_t>(*width) * *height);
  GetDIBits(memory, bitmap, 0, *height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  for (unsigned& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

int Luma(unsigned p) {
  return (299 * ((p >> 16) & 255) + 587 * ((p >> 8) & 255) + 114 * (p & 255)) /
         1000;
}

// Bands of rows holding pixels far from the rectangle's commonest colour.
int TextRows(HWND window, int x0, int y0, int x1, int y1) {
  int width = 0, height = 0;
  const std::vector<unsigned> pixels = Grab(window, &width, &height);
  if (x1 > width) x1 = width;
  if (y1 > height) y1 = height;
  std::map<unsigned, int> counts;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) ++counts[pixels[y * width + x]];
  }
  unsigned background = 0;
  int most = -1;
  for (const auto& [colour, n] : counts) {
    if (n > most) most = n, background = colour;
  }
  int bands = 0;
  bool inside = false;
  for (int y = y0; y < y1; ++y) {
    bool ink = false;
    for (int x = x0; x < x1 && !ink; ++x) {
      ink = std::abs(Luma(pixels[y * width + x]) - Luma(background)) > 80;
    }
    if (ink && !inside) ++bands;
    inside = ink;
  }
  return bands;
}

void Click(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  SetForegroundWindow(window);
  SetCursorPos(point.x, point.y);
  Sleep(200);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &input[0], sizeof(INPUT));
  Sleep(100);
  SendInput(1, &input[1], sizeof(INPUT));
}

}  // namespace

int main(int argc, char** argv) {
  HWND window = AwaitWindow();
  if (window == nullptr) {
    std::fprintf(stderr, "smoke_helper: no window\n");
    return 1;
  }
  Sleep(1500);  // let it paint
  if (argc == 6 && std::strcmp(argv[1], "rows") == 0) {
    std::printf("%d\n", TextRows(window, std::atoi(argv[2]), std::atoi(argv[3]),
                                 std::atoi(argv[4]), std::atoi(argv[5])));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "click") == 0) {
    Click(window, std::atoi(argv[2]), std::atoi(argv[3]));
    return 0;
  }
  std::fprintf(stderr, "usage: smoke_helper rows X0 Y0 X1 Y1 | click X Y\n");
  return 2;
}
