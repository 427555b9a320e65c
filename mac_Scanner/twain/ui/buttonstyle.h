// The rules of the scan window's flat styled buttons, free of any display:
// colour values, the four visual states and the mouse events that move
// between them, corner radii, and where the image and the title go.
#pragma once

#include <cstdint>

namespace vx::twain {

struct Rgba
{
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A colour value: negative is the clear colour; otherwise red from bits
// 16-23, green from 8-15, blue from 0-7, opaque; higher bits are ignored.
Rgba colorWithRGB(std::int64_t value);

enum ButtonVisualState : unsigned
{
    kButtonNormal = 1,
    kButtonHover = 2,
    kButtonPressed = 3,
    kButtonDisabled = 4
};

// The colour values of the four states (index: state - 1).
struct ButtonColours
{
    std::int64_t background[4] = {0, 0, 0, 0}; // 0 stands for the normal state's value
    std::int64_t title[4] = {0, 0, 0, 0};      // 0 is black

    Rgba backgroundOf(unsigned state) const; // clear for a state outside 1 to 4
    Rgba titleOf(unsigned state) const;
};

enum class ButtonEvent
{
    Loaded,
    MouseDown,
    MouseUp,
    MouseEntered,
    MouseExited
};

enum class ButtonKind
{
    VXMButton, // draws itself, with images; ignores a mouse-up after a mouse exit
    MyButton   // layer look, no images; fires wherever the mouse is released
};

// The state and the mouse bookkeeping of one button.
class ButtonStateMachine
{
public:
    explicit ButtonStateMachine(ButtonKind kind) : m_kind(kind) {}

    unsigned state() const { return m_state; }
    bool enableEnable() const { return m_enableEnable; }
    bool hover() const { return m_hover; }
    void setHover(bool hover) { m_hover = hover; }

    // Applies an event; true when it makes the button send its action
    // (an enabled button's mouse-up).
    bool handle(ButtonEvent event, bool enabled);
    // What enabling or disabling does to the state.
    void setEnabled(bool enabled);
    // A direct state change; false when the state was already that.
    bool setButtonState(unsigned state);

private:
    ButtonKind m_kind;
    unsigned m_state = kButtonNormal;
    bool m_hover = false;
    bool m_enableEnable = true;
};

// Corner radius: 4 below 30 in either dimension, else 6 (VXMButton) or 8 (MyButton).
double buttonCornerRadius(ButtonKind kind, double width, double height);

// Image positions of a button, as its cell names them.
enum class ImagePosition
{
    NoImage,
    ImageOnly,
    ImageLeft,
    ImageRight,
    ImageBelow,
    ImageAbove,
    ImageOverlaps,
    ImageLeading,
    ImageTrailing
};

struct PointD
{
    double x = 0, y = 0;
};

struct ButtonLayout
{
    bool drawImage = false, drawTitle = false;
    PointD image, title; // top-left corners, y growing downward
};

// Where image (iw x ih) and title (tw x th) go in a W x H rectangle. No image
// or an empty title leaves that item out; without an image only the title is
// drawn, centred.
ButtonLayout layoutButton(ImagePosition position, double W, double H, bool hasImage, double iw,
                          double ih, bool hasTitle, double tw, double th);

// The combo-box cell's one drawing: the yellow rectangle right of the title
// rectangle, below the drawing rectangle (so nothing of it shows inside).
struct ComboFill
{
    double x, y, w, h;
};
ComboFill comboCellFill(double frameX, double frameY, double frameW, double frameH,
                        double titleMaxX);

} // namespace vx::twain
