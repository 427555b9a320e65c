// Text rules of the framework that the tools share: the model name taken from
// a make-and-model or IEEE 1284 text, prefix and suffix removal, and the
// device URIs of USB printers in the CUPS usb backend's form.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vx::roziz {

// The maker's name as the devices and the PPDs spell it.
inline constexpr std::string_view kMakerName = "Varnix";

// The model name of a make-and-model text; the one rule of the package
// (queues, USB search, product configuration, uninstaller):
// - the text is trimmed; a text that does not start with the word "Varnix"
//   followed by more words comes back trimmed but otherwise unchanged;
// - else the model is the second word, or the second and third word joined
//   by a blank when the text holds "PLUS" and has at least four words.
// "Varnix KS785N Series" -> "KS785N", "Varnix QD7176 PLUS Series" ->
// "QD7176 PLUS", "Varnix QD7176 PLUS" -> "QD7176", "KS785N" -> "KS785N".
std::string ExtractPrinterType(std::string_view makeAndModel);

// Removes the first prefix the text starts with, then cuts the text at the
// first occurrence of each suffix marker in turn (the marker and all after it
// go): ("dnssd://A%20B._pdl._tcp.local./", {"dnssd://"}, {"._"}) -> "A%20B".
std::string DeletePrefixesSuffixes(std::string_view text, const std::vector<std::string>& prefixes,
                                   const std::vector<std::string>& suffixes);

// Percent-encoding of every byte outside the URI's unreserved set
// (letters, digits, "-._~"); a space becomes "%20".
std::string PercentEncode(std::string_view text);
// The reverse; a "%" not followed by two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text);

// "usb://MAKER/MODEL?serial=SN" (the serial part only when SN is not empty).
std::string MakeUsbUri(std::string_view maker, std::string_view model, std::string_view serial);

struct UsbUri
{
    std::string maker;
    std::string model;
    std::string serial; // "" when the URI names none
};
// Parses a URI made by MakeUsbUri or by the CUPS usb backend (further query
// parameters such as "interface=1" are ignored). false when it is not one.
bool ParseUsbUri(std::string_view uri, UsbUri* out);

// The fields of an IEEE 1284 device id ("MFG:Varnix;MDL:KS785N;SN:X;"), keys
// upper-cased; the long forms MANUFACTURER, MODEL and SERIALNUMBER are also
// filed under MFG, MDL and SN.
std::map<std::string, std::string> Parse1284DeviceId(std::string_view text);

// A text trimmed of blanks, tabs and line ends at both ends.
std::string Trim(std::string_view text);

} // namespace vx::roziz
