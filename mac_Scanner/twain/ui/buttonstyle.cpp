/*
 * Decides how a button looks and when it acts, without drawing anything. Mouse events go through
 * handle, which updates the state number and tells the caller by its return value whether to send
 * the action. That same number, 1 to 4, is what backgroundOf and titleOf take to pick a colour.
 * Radius, layout and the combo fill are pure calculations on their arguments.
 */
#include "mac_Scanner/twain/ui/buttonstyle.h"

namespace vx::twain {

Rgba colorWithRGB(std::int64_t value)
{
    if (value < 0)
        return {0, 0, 0, 0};
    return {static_cast<std::uint8_t>((value >> 16) & 0xFF),
            static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF),
            255};
}

Rgba ButtonColours::backgroundOf(unsigned state) const
{
    if (state < 1 || state > 4)
        return {};
    const std::int64_t v = background[state - 1];
    // Since 0 falls back to the normal colour, a black background differing from normal's needs a
    // nonzero value whose low 24 bits are clear, such as 0x1000000.
    return colorWithRGB(v == 0 ? background[0] : v);
}

Rgba ButtonColours::titleOf(unsigned state) const
{
    if (state < 1 || state > 4)
        return {};
    return colorWithRGB(title[state - 1]);
}

bool ButtonStateMachine::handle(ButtonEvent event, bool enabled)
{
    switch (event) {
    case ButtonEvent::Loaded:
        m_state = enabled ? kButtonNormal : kButtonDisabled;
        m_enableEnable = true;
        return false;
    case ButtonEvent::MouseDown:
        m_state = enabled ? kButtonPressed : kButtonDisabled;
        return false;
    case ButtonEvent::MouseUp:
        if (m_kind == ButtonKind::VXMButton && !m_enableEnable)
            return false; // a mouse exit came last: ignored entirely
        if (!enabled) {
            m_state = kButtonDisabled;
            return false;
        }
        // m_hover says whether hover tracking is on, not whether the pointer is inside, so a
        // MyButton released outside with tracking on still ends in the hover state.
        m_state = m_hover ? kButtonHover : kButtonNormal;
        return true;
    case ButtonEvent::MouseEntered:
        if (!m_hover)
            return false; // entries and exits arrive only while hover is on
        m_state = enabled ? kButtonHover : kButtonDisabled;
        m_enableEnable = true;
        return false;
    case ButtonEvent::MouseExited:
        if (!m_hover)
            return false;
        m_state = enabled ? kButtonNormal : kButtonDisabled;
        // Blocks a VXMButton's mouse-up until the next accepted entry or Loaded sets the flag
        // again; a mouse-down does not.
        m_enableEnable = false;
        return false;
    }
    return false;
}

void ButtonStateMachine::setEnabled(bool enabled)
{
    // Enabling also clears a pressed state back to normal; only a hovering VXMButton keeps its
    // state.
    if (!enabled)
        m_state = kButtonDisabled;
    else if (!(m_kind == ButtonKind::VXMButton && m_state == kButtonHover))
        m_state = kButtonNormal;
}

bool ButtonStateMachine::setButtonState(unsigned state)
{
    if (state == m_state)
        return false;
    m_state = state;
    return true;
}

double buttonCornerRadius(ButtonKind kind, double width, double height)
{
    if (width < 30 || height < 30)
        return 4;
    return kind == ButtonKind::VXMButton ? 6 : 8;
}

ButtonLayout layoutButton(ImagePosition position, double W, double H, bool hasImage, double iw,
                          double ih, bool hasTitle, double tw, double th)
{
    ButtonLayout out;
    auto centred = [W, H](double w, double h) { return PointD{W / 2 - w / 2, H / 2 - h / 2}; };
    out.drawTitle = hasTitle;
    out.title = centred(tw, th);
    if (!hasImage || position == ImagePosition::NoImage)
        return out;
    out.drawImage = true;
    out.image = centred(iw, ih);
    switch (position) {
    case ImagePosition::ImageOnly:
        out.drawTitle = false;
        break;
    case ImagePosition::ImageLeft:
        // Image and title are centred as one block with no gap: with W 100, iw 16 and tw 40 the
        // image starts at 50 - 28 = 22 and the title at 58 - 20 = 38, which is 22 + 16.
        out.image = {W / 2 - (tw + iw) / 2, H / 2 - ih / 2};
        out.title = {(W + iw) / 2 - tw / 2, H / 2 - th / 2};
        break;
    case ImagePosition::ImageRight:
        out.image = {(W + tw) / 2 - iw / 2, H / 2 - ih / 2};
        out.title = {W / 2 - (tw + iw) / 2, H / 2 - th / 2};
        break;
    case ImagePosition::ImageBelow:
        // The same block rule turned vertical, with the title on top: H 40, th 14 and ih 16 put
        // the title at 20 - 15 = 5 and the image at 27 - 8 = 19.
        out.image = {W / 2 - iw / 2, (H + th) / 2 - ih / 2};
        out.title = {W / 2 - tw / 2, H / 2 - (ih + th) / 2};
        break;
    case ImagePosition::ImageAbove:
        out.image = {W / 2 - iw / 2, H / 2 - (th + ih) / 2};
        out.title = {W / 2 - tw / 2, (H + ih) / 2 - th / 2};
        break;
    default: // overlapping, leading, trailing: both centred
        break;
    }
    return out;
}

ComboFill comboCellFill(double frameX, double frameY, double frameW, double frameH,
                        double titleMaxX)
{
    return {titleMaxX, frameY + frameH, frameX + frameW - titleMaxX, frameH};
}

} // namespace vx::twain
