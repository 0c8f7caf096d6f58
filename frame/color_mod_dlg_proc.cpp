/*
 * Drives a colour-range rollout and its preview swatch. ReadColorRange copies the owner's base
 * colour, amounts and RGB/HSV type into current_ under lock_, and invalidates the preview control
 * when they differ from painted_, the values it last drew. WM_INITDIALOG subclasses the preview
 * control with PreviewProc, which finds this object through the control's user data and sends
 * WM_PAINT to PaintPreview; PaintPreview fills a cached bitmap from RenderPreview's pixels and
 * then records what it drew in painted_. Time changes, SetOwner, Update and the radios all end in
 * ReadColorRange, and the radios change the type inside an undo hold.
 */
#include "frame/color_mod_dlg_proc.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "colorutil.h"
#include "frame/ini_handler.h"
#include "frame/strings.h"
#include "mtl.h"

ColorModDlgProc::ColorModDlgProc(Texmap* owner) : owner_(owner) {
  // The callback keeps this pointer, so the destructor unregisters it before the object goes away.
  GetCOREInterface7()->RegisterTimeChangeCallback(&timeChange_);
}

ColorModDlgProc::~ColorModDlgProc() {
  GetCOREInterface7()->UnRegisterTimeChangeCallback(&timeChange_);
  if (window_) {
    HWND preview = GetDlgItem(window_, IDC_COLORMOD_PREVIEW);
    // The user data is cleared only while it still points at this object, so a later message to
    // the control makes PreviewProc find null and return 0 instead of reaching a deleted object.
    if (preview && GetWindowLongPtr(preview, GWLP_USERDATA) == LONG_PTR(this))
      SetWindowLongPtr(preview, GWLP_USERDATA, 0);
  }
  if (preview_) DeleteObject(preview_);
}

void ColorModDlgProc::SetThing(ReferenceTarget* thing) {
  // A thing that is not a Texmap gives a null owner, and ReadColorRange then leaves the shown
  // values as they were.
  SetOwner(dynamic_cast<Texmap*>(thing));
}

void ColorModDlgProc::SetOwner(Texmap* owner) {
  owner_ = owner;
  UpdateControls(GetCOREInterface()->GetTime());
}

void ColorModDlgProc::UpdateControls(TimeValue t) {
  // The values are read before the window check, so they stay current while the rollout is closed;
  // type 0 is RGB and any other value HSV.
  ReadColorRange(t);
  if (!window_) return;
  const bool hsv = current_.type != 0;
  CheckDlgButton(window_, IDC_COLORMOD_HSV, hsv ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window_, IDC_COLORMOD_RGB, hsv ? BST_UNCHECKED : BST_CHECKED);
  SetDlgItemText(window_, IDC_COLORMOD_LABEL0, hsv ? _T("H") : _T("R"));
  SetDlgItemText(window_, IDC_COLORMOD_LABEL1, hsv ? _T("S") : _T("G"));
  SetDlgItemText(window_, IDC_COLORMOD_LABEL2, hsv ? _T("V") : _T("B"));
}

void ColorModDlgProc::ReadColorRange(TimeValue t) {
  if (!owner_) return;
  bool changed;
  {
    CriticalSectionGuard guard(lock_.Get());
    current_.base = GetBaseColor(t);
    current_.amounts = GetColorModAmounts(t);
    current_.type = GetColorModType(t);
    // The comparison is made inside the same locked section as the reads, because PaintPreview
    // copies current_ and writes painted_ under this lock from the paint path.
    changed = !(current_ == painted_);
  }
  if (changed && window_)
    if (HWND preview = GetDlgItem(window_, IDC_COLORMOD_PREVIEW))
      InvalidateRect(preview, nullptr, FALSE);
}

INT_PTR ColorModDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                 WPARAM wParam, LPARAM lParam) {
  // The preset base class sees every message first; a message it handles gets nothing more here.
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_INITDIALOG: {
      window_ = window;
      if (HWND preview = GetDlgItem(window, IDC_COLORMOD_PREVIEW)) {
        // The user data is set before the window procedure is swapped, so the first message
        // PreviewProc receives already finds this object.
        SetWindowLongPtr(preview, GWLP_USERDATA, LONG_PTR(this));
        SetWindowLongPtr(preview, GWLP_WNDPROC, LONG_PTR(PreviewProc));
      }
      UpdateControls(t);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if ((id != IDC_COLORMOD_RGB && id != IDC_COLORMOD_HSV) || HIWORD(wParam) != BN_CLICKED)
        return 0;
      const int type = id == IDC_COLORMOD_RGB ? 0 : 1;
      // The radio that is already set adds no undo step.
      if (owner_ && type != GetColorModType(t)) {
        theHold.Begin();
        SetColorModType(type, t);
        theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      }
      // Runs after every radio click, so a click on the radio that is already set still puts both
      // radios and the labels back in line with the owner's type.
      UpdateControls(t);
      return 0;
    }
    case WM_DESTROY:
      // A null window stops UpdateControls, ReadColorRange and the destructor from touching the
      // destroyed dialog.
      window_ = nullptr;
      return 0;
  }
  return 0;
}

void ColorModDlgProc::SaveAsDefault() {
  IniHandler* ini = GetIniHandler();
  IParamBlock2* pb = GetColorModParamBlock();
  if (!ini || !pb) return;
  const wchar_t* section = GetIniSection();
  ini->WriteParamBlock(section, pb, nullptr, nullptr);
  // The section is written from the block and then read back as the target's defaults, in that
  // order.
  ini->ReadTargetDefaults(section, pb);
}

void ColorModDlgProc::RenderPreview(int w, int h, const Color& base, const Point3& amounts,
                                    int type, std::vector<DWORD>& pixels) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Negative sizes become 0 and give an empty buffer; the buffer starts all zero and the loops run
  // from 1 to size − 2. Example: w = 4, h = 3 gives 12 pixels, of which only row 1, columns 1 and
  // 2, are filled.
  pixels.assign(size_t(w) * size_t(h), 0);
  // One 16-bit generator for the whole picture, so the same values give the same picture.
  unsigned x = 0;
  // Each call steps x within 16 bits and maps it to [−0.5, 0.5); a draw r times 2 times an amount
  // gives an offset within ± that amount, so r = 0.25 with amount 0.2 adds 0.1.
  auto next = [&x] {
    x = (2061u * x + 7u) & 0xFFFFu;
    return float(x) / 65536.0f - 0.5f;
  };
  // Rounds to the nearest step; the clamped inputs keep results within 0..255.
  auto byte = [](float c) { return DWORD(int(c * 255.0f + 0.5f) & 0xFF); };
  const Color hsvBase = RGBtoHSV(base);
  for (int py = 1; py < h - 1; ++py) {
    DWORD* row = &pixels[size_t(py) * size_t(w)];
    for (int px = 1; px < w - 1; ++px) {
      const float r1 = next(), r2 = next(), r3 = next();
      Color c;
      if (type == 0) {
        // Three draws are taken per pixel in a fixed order, so the picture depends on the pixel
        // order too.
        c = Color(std::clamp(base.r + r3 * 2 * amounts.x, 0.0f, 1.0f),
                  std::clamp(base.g + r2 * 2 * amounts.y, 0.0f, 1.0f),
                  std::clamp(base.b + r1 * 2 * amounts.z, 0.0f, 1.0f));
      } else {
        // Hue varies by half the amount either way: a full turn at most.
        float hue = hsvBase.r + r3 * 2 * amounts.x * 0.5f;
        const float s = hsvBase.g + r2 * 2 * amounts.y;
        const float v = hsvBase.b + r1 * 2 * amounts.z;
        while (hue > 1) hue -= 1;
        while (hue < 0) hue += 1;
        // The loops wrap the hue into range before it is clamped: 1.2 becomes 0.2 and −0.1 becomes
        // 0.9.
        c = HSVtoRGB(Color(std::clamp(hue, 0.0f, 1.0f), std::clamp(s, 0.0f, 1.0f),
                           std::clamp(v, 0.0f, 1.0f)));
      }
      // With 32-bit BI_RGB bitmaps the lowest byte is blue, so red goes into bits 16 to 23.
      row[px] = byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    }
  }
}

void ColorModDlgProc::PaintPreview(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT r;
  GetClientRect(window, &r);
  // The absolute value keeps the sizes positive if the rectangle's edges are reversed; a client
  // area 100 pixels wide gives w = 101.
  const int w = std::abs(int(r.right - r.left)) + 1, h = std::abs(int(r.bottom - r.top)) + 1;
  bool redraw = false;
  // A control that changed size gets a bitmap of its new size.
  if (preview_ && (w != previewW_ || h != previewH_)) {
    DeleteObject(preview_);
    preview_ = nullptr;
  }
  if (!preview_) {
    // If this fails, preview_ stays null, nothing is drawn, and the next paint tries again.
    preview_ = CreateCompatibleBitmap(dc, w, h);
    previewW_ = w;
    previewH_ = h;
    redraw = true;
  }
  Values v;
  {
    CriticalSectionGuard guard(lock_.Get());
    // Rendering works on this copy without holding the lock; values read meanwhile differ from the
    // painted_ set below, so ReadColorRange has already asked for another paint.
    v = current_;
    if (!(v == painted_)) redraw = true;
  }
  if (preview_) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, preview_);
    if (redraw) {
      std::vector<DWORD> pixels;
      RenderPreview(w, h, v.base, v.amounts, v.type, pixels);
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
      bi.bmiHeader.biWidth = w;
      // A negative height makes the rows top down, the order RenderPreview writes them in.
      bi.bmiHeader.biHeight = -h;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(mem, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), pixels.data(), &bi,
                        DIB_RGB_COLORS);
      CriticalSectionGuard guard(lock_.Get());
      painted_ = v;
    }
    // Every paint copies the cached bitmap; it is rendered again only after a size change or new
    // values.
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK ColorModDlgProc::PreviewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<ColorModDlgProc*>(GetWindowLongPtr(w, GWLP_USERDATA));
  // Before WM_INITDIALOG sets the user data, or after the destructor clears it, every message
  // returns 0 without default handling.
  if (!self) return 0;
  switch (msg) {
    case WM_PAINT: self->PaintPreview(w); return 1;
    // Erasing is skipped because the paint covers the control with the bitmap.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: ForwardMouseToParent(w, msg, wp, lp); return 1;
  }
  return DefWindowProc(w, msg, wp, lp);
}
