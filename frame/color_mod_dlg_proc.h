// The colour-range rollout base: RGB/HSV radios and their labels, and a preview swatch that
// shows the base colour varied pixel by pixel by the current amounts.
#pragma once

#include <vector>

#include "frame/preset_dlg_proc.h"
#include "frame/utilities.h"
#include "hmath.h"
#include "hostui.h"

class IniHandler;
class Texmap;

class ColorModDlgProc : public PresetDlgProc {
 public:
  explicit ColorModDlgProc(Texmap* owner);
  ~ColorModDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // set-object: the rollout shows another map
  void SetThing(ReferenceTarget* thing) override;
  void SetOwner(Texmap* owner);
  void Update(TimeValue t) override { UpdateControls(t); }
  void UpdateControls(TimeValue t);
  void SaveAsDefault() override;

  virtual void PaintPreview(HWND window);
  virtual Color GetBaseColor(TimeValue t) = 0;
  virtual Point3 GetColorModAmounts(TimeValue t) = 0;
  virtual int GetColorModType(TimeValue t) = 0;
  virtual void SetColorModType(int type, TimeValue t) {}
  virtual IParamBlock2* GetColorModParamBlock() { return nullptr; }
  virtual const wchar_t* GetIniSection() { return nullptr; }
  virtual IniHandler* GetIniHandler() { return nullptr; }

  // Reads the values at t; the preview repaints when they differ from what it shows.
  void ReadColorRange(TimeValue t);
  Texmap* Owner() const { return owner_; }
  HWND Window() const { return window_; }

  // The preview bitmap's pixels (0x00RRGGBB, rows top down) for a bitmap of w × h: the
  // outer rows and columns black, every pixel inside one variation of the base colour.
  static void RenderPreview(int w, int h, const Color& base, const Point3& amounts, int type,
                            std::vector<DWORD>& pixels);

 private:
  struct Values {
    Color base{0, 0, 0};
    Point3 amounts{0, 0, 0};
    int type = -1;
    bool operator==(const Values& o) const {
      return base.r == o.base.r && base.g == o.base.g && base.b == o.base.b &&
             amounts.x == o.amounts.x && amounts.y == o.amounts.y && amounts.z == o.amounts.z &&
             type == o.type;
    }
  };
  class TimeChange : public TimeChangeCallback {
   public:
    explicit TimeChange(ColorModDlgProc* owner) : owner_(owner) {}
    void TimeChanged(TimeValue t) override { owner_->ReadColorRange(t); }

   private:
    ColorModDlgProc* owner_;
  };
  static LRESULT CALLBACK PreviewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

  Texmap* owner_;
  HWND window_ = nullptr;
  HBITMAP preview_ = nullptr;
  int previewW_ = 0, previewH_ = 0;
  CriticalSectionHolder lock_;
  Values current_, painted_;
  TimeChange timeChange_{this};
};
