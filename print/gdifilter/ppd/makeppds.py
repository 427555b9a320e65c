#!/usr/bin/env python3
"""Writes the PPD of every model of the series into this folder.

Run it after changing an option or a model; the PPDs are committed as
written. Every option the filter reads is present with the filter's default.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# (model name, file name, has an automatic duplex unit)
SMALL_OFFICE = [
    ("Varnix KS785-N Series", "Varnix_KS785-N.ppd", False),
    ("Varnix KS785-ADN Series", "Varnix_KS785-ADN.ppd", True),
    ("Varnix KS875-ADN Series", "Varnix_KS875-ADN.ppd", True),
    ("Varnix KS785ADN Series", "Varnix_KS785ADN.ppd", True),
    ("Varnix KS785ADW Series", "Varnix_KS785ADW.ppd", True),
    ("Varnix KS785N Series", "Varnix_KS785N.ppd", False),
    ("Varnix KS875ADW Series", "Varnix_KS875ADW.ppd", True),
    ("Varnix KS875ADN Series", "Varnix_KS875ADN.ppd", True),
]
OTHER = [
    ("Varnix KR8555 Series", "Varnix_KR8555.ppd", False),
]

# name, width and height in points, print area in pixels at 600 dpi
PAPERS = [
    ("A5", 420, 595, 3264, 4736), ("A4", 595, 842, 4736, 6784), ("Letter", 612, 792, 4864, 6368),
    ("Legal", 612, 1008, 4864, 8176), ("B5", 516, 729, 4064, 5856),
    ("EnvMonarch", 279, 540, 2112, 4264), ("EnvDL", 312, 624, 2368, 4968),
    ("EnvC5", 459, 649, 3616, 5176), ("Com10Envelope", 297, 684, 2240, 5464),
    ("JPNPostcard", 283, 420, 2144, 3264), ("16K", 524, 737, 4160, 5920),
    ("Big16K", 553, 765, 4384, 6144), ("32K", 369, 524, 2848, 4136),
    ("Big32K", 383, 553, 2976, 4376), ("A6", 298, 420, 2272, 3264),
    ("ISOB5", 499, 709, 3936, 5696), ("Executive", 522, 756, 4128, 6080),
    ("Folio", 612, 936, 4864, 7560), ("Oficio", 612, 972, 4864, 7872),
    ("Statement", 396, 612, 3072, 4864), ("EnvC6", 323, 459, 2464, 3592),
    ("B6", 354, 499, 2720, 3928), ("Postcard", 419, 566, 3264, 4512),
]

MEDIA = [("Plain1", "Plain 1"), ("Plain2", "Plain 2"), ("Tissue", "Thin"),
         ("Recycled", "Recycled"), ("Thick1", "Thick 1"), ("Thick2", "Thick 2"),
         ("Thick3", "Thick 3"), ("Cardstock", "Cardstock"), ("Envelope", "Envelope"),
         ("Labels", "Labels")]


def pick_one(name, text, default, choices, group=None):
    out = [f'*OpenUI *{name}/{text}: PickOne', f'*OrderDependency: 20 AnySetup *{name}',
           f'*Default{name}: {default}']
    out += [f'*{name} {key}/{label}: ""' for key, label in choices]
    out.append(f'*CloseUI: *{name}')
    return out


def boolean(name, text, default):
    return [f'*OpenUI *{name}/{text}: Boolean', f'*OrderDependency: 20 AnySetup *{name}',
            f'*Default{name}: {default}', f'*{name} True/On: ""', f'*{name} False/Off: ""',
            f'*CloseUI: *{name}']


# The prefilter's booklet options. The prefilter reads the page order and the
# cover sheet only with "VXBookletOption" on, the four cover kinds only with a
# cover sheet, and removes no blank page from a booklet; the constraints below
# tell a print dialog so. It also makes no booklet when the job asks for more
# than one page per sheet side, but "number-up" is a job attribute, not an
# option of the PPD, so no constraint can name it: the booklet's text says it.
COVERS = [("VXOutsideFrontCover", "Print on Outside of Front Cover"),
          ("VXInsideFrontCover", "Print on Inside of Front Cover"),
          ("VXInsideBackCover", "Print on Inside of Back Cover"),
          ("VXOutsideBackCover", "Print on Outside of Back Cover")]


def booklet_options():
    out = boolean("VXBookletOption", "Booklet (1 Page per Sheet Side)", "False")
    out += pick_one("VXBookletPageOrder", "Booklet Page Order", "False",
                    [("False", "Left to Right (Binding on the Left)"),
                     ("True", "Right to Left (Binding on the Right)")])
    out += boolean("VXBookletCoverPage", "Booklet Cover Sheet", "False")
    for name, text in COVERS:
        out += boolean(name, text, "False")
    return out


def booklet_constraints():
    """Both directions of every pair, as print dialogs look them up."""
    pairs = [("VXBookletOption False", "VXBookletPageOrder True"),
             ("VXBookletOption False", "VXBookletCoverPage True")]
    pairs += [("VXBookletOption False", f"{name} True") for name, _ in COVERS]
    pairs += [("VXBookletCoverPage False", f"{name} True") for name, _ in COVERS]
    # A booklet takes precedence: its pages are never searched for blank ones.
    pairs += [("VXBookletOption True", "VXFilterBlankSuppress True")]
    out = []
    for a, b in pairs:
        out += [f'*UIConstraints: *{a} *{b}', f'*UIConstraints: *{b} *{a}']
    return out


BOOKLET = booklet_options()


def ppd(model, filename, duplex_unit, small_office):
    short = model.replace("Varnix ", "").replace(" Series", "")
    pc = "VX" + "".join(c for c in short if c.isalnum())[:6].upper() + ".PPD"
    lines = [
        '*PPD-Adobe: "4.3"',
        '*FormatVersion: "4.3"',
        '*FileVersion: "1.0.0"',
        '*LanguageVersion: English',
        '*LanguageEncoding: ISOLatin1',
        f'*PCFileName: "{pc}"',
        '*Manufacturer: "Varnix"',
        f'*Product: "({short})"',
        '*PSVersion: "(3010.000) 0"',
        f'*ModelName: "{model}"',
        f'*ShortNickName: "{model}"',
        f'*NickName: "{model}"',
        '*ColorDevice: False',
        '*DefaultColorSpace: Gray',
        '*FileSystem: False',
        '*LanguageLevel: "3"',
        '*Throughput: "30"',
        '*TTRasterizer: Type42',
        '*cupsVersion: 2.4',
        '*cupsLanguages: "en"',
        # cupsd hands the filter FINAL_CONTENT_TYPE=application/vnd.cups-pdf-gdi, the
        # output type named here; gdifilter takes PDF when the type names
        # "application/vnd.cups-pdf".
        '*cupsFilter2: "application/vnd.cups-pdf application/vnd.cups-pdf-gdi 0 gdifilter"',
        # The booklet and blank-page prefilter runs first on the job's PDF (it is
        # handed the spooled file), ahead of the PDF-to-PDF filter and gdifilter.
        '*cupsPreFilter: "application/pdf 0 pdfprefilter"',
        '*cupsManualCopies: False',
        '*% The filter turns a duplex request into manual duplex where this says True.',
        f'*cupsIPPReason SupportManualDuplex/{"False" if duplex_unit else "True"}: ""',
        '*cupsIPPReason MDuplex/Turn the printed sheets over, press Start: ""',
        '*OpenGroup: General/General',
    ]
    default = "A4"
    lines += ['*OpenUI *PageSize/Page Size: PickOne', '*OrderDependency: 10 AnySetup *PageSize',
              f'*DefaultPageSize: {default}']
    lines += [f'*PageSize {n}/{n}: ""' for n, *_ in PAPERS]
    lines += ['*CloseUI: *PageSize', '*OpenUI *PageRegion/Page Region: PickOne',
              '*OrderDependency: 10 AnySetup *PageRegion', f'*DefaultPageRegion: {default}']
    lines += [f'*PageRegion {n}/{n}: ""' for n, *_ in PAPERS]
    lines += ['*CloseUI: *PageRegion', f'*DefaultImageableArea: {default}']
    for n, w, h, aw, ah in PAPERS:
        mx = (w - aw * 72 / 600) / 2
        my = (h - ah * 72 / 600) / 2
        lines.append(f'*ImageableArea {n}/{n}: "{mx:.2f} {my:.2f} {w - mx:.2f} {h - my:.2f}"')
    lines.append(f'*DefaultPaperDimension: {default}')
    lines += [f'*PaperDimension {n}/{n}: "{w} {h}"' for n, w, h, *_ in PAPERS]
    lines += [
        '*VariablePaperSize: True', '*MaxMediaWidth: "612"', '*MaxMediaHeight: "1008"',
        '*HWMargins: 12 12 12 12',
        '*CustomPageSize True: "pop pop pop pop pop"',
        '*ParamCustomPageSize Width: 1 points 216 612',
        '*ParamCustomPageSize Height: 2 points 360 1008',
        '*ParamCustomPageSize WidthOffset: 3 points 0 0',
        '*ParamCustomPageSize HeightOffset: 4 points 0 0',
        '*ParamCustomPageSize Orientation: 5 int 0 0',
    ]
    lines += pick_one("InputSlot", "Paper Source", "Auto",
                      [("Auto", "Automatically Select"), ("Tray1", "Tray 1"),
                       ("ManualFeed", "Manual Feeder")])
    lines += pick_one("MediaType", "Media Type", "Plain1", MEDIA)
    lines += pick_one("Duplex", "2-Sided Printing", "None",
                      [("None", "Off"), ("DuplexNoTumble", "Long-Edge Binding"),
                       ("DuplexTumble", "Short-Edge Binding")])
    lines += pick_one("Sides", "Sides", "OneSided", [("OneSided", "One-sided")])
    lines += pick_one("ManualDuplex", "Manual Duplex", "False", [("False", "Off")])
    lines += boolean("Collate", "Collate", "True")
    lines += pick_one("OutputOrder", "Output Order", "Normal",
                      [("Normal", "Normal"), ("Reverse", "Reverse")])
    lines += ['*CloseGroup: General', '*OpenGroup: Quality/Print Quality']
    lines += pick_one("Density", "Print Density", "7",
                      [("1", "1 (Lightest)"), ("2", "2"), ("3", "3 (Normal)"), ("4", "4"),
                       ("5", "5 (Darkest)"), ("7", "Printer Setting")])
    lines += pick_one("TonerMode", "Toner Save", "False", [("False", "Off"), ("True", "On")])
    lines += boolean("FineMode", "Fine Mode", "False")
    lines += boolean("DPI1200", "1200 dpi", "False")
    lines += pick_one("PrintMode", "Print Mode", "0", [("0", "Normal")])
    lines += boolean("NegativePrint", "Negative Print", "False")
    lines += boolean("ImageRotation", "Rotate 180 Degrees", "False")
    lines += boolean("FeedLongEdge", "Feed Long Edge First", "False")
    lines += pick_one("BlankSuppress", "Skip Blank Pages", "False",
                      [("False", "Off"), ("True", "On"), ("PrinterSetting", "Printer Setting")])
    # The prefilter's own removal: blank pages leave the document before it is
    # printed; "BlankSuppress" above is the printer's setting.
    lines += boolean("VXFilterBlankSuppress", "Remove Blank Pages from the Document", "False")
    lines += pick_one("PrintByKOnly", "Print With Black Only", "True", [("True", "On")])
    for name, text in [("Contrast", "Contrast"), ("Saturations", "Saturation"),
                       ("Lightness", "Lightness"), ("ZeroMargin", "Zero Margin"),
                       ("Magenta", "Magenta"), ("Black", "Black"), ("Yellow", "Yellow"),
                       ("Cyan", "Cyan")]:
        lines += pick_one(name, text, "0", [("0", "Normal")])
    lines += ['*CloseGroup: Quality', '*OpenGroup: Booklet/Booklet']
    lines += BOOKLET
    lines += ['*CloseGroup: Booklet']
    lines += ['*OpenGroup: Security/Secure Print']
    lines += boolean("LockedPinPrint", "PIN Print", "False")
    if small_office:  # only this group sends the PIN to the printer
        for i in range(1, 5):
            lines += pick_one(f"PinNum{i}", f"PIN Digit {i}", "0",
                              [(str(d), str(d)) for d in range(10)])
    lines += ['*CloseGroup: Security']
    lines += booklet_constraints()
    lines += ['*DefaultFont: Courier',
              '*Font Courier: Standard "(002.004S)" Standard ROM',
              '*Font Courier-Bold: Standard "(002.004S)" Standard ROM',
              '*Font Helvetica: Standard "(001.006S)" Standard ROM',
              '*Font Times-Roman: Standard "(001.007S)" Standard ROM',
              '*% End of ' + filename]
    return "\n".join(lines) + "\n"


def main():
    for model, filename, duplex in SMALL_OFFICE:
        with open(os.path.join(HERE, filename), "w", encoding="latin-1") as f:
            f.write(ppd(model, filename, duplex, True))
    for model, filename, duplex in OTHER:
        with open(os.path.join(HERE, filename), "w", encoding="latin-1") as f:
            f.write(ppd(model, filename, duplex, False))


if __name__ == "__main__":
    main()
