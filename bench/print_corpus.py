#!/usr/bin/env python3
"""Builds the print-road comparison corpus into a folder (default
build/print-corpus): pages cut from documents that Debian ships (TeX Live
documentation, Ghostscript's and CUPS' documents) and generated pages (images
at several resolutions in JPEG and Flate, transparency groups and soft masks,
a scanned page, 2000 nearly empty pages, mixed page sizes, dense vector art).

    bench/print_corpus.py [FOLDER]

Needs qpdf and Ghostscript (the JPEG pictures and the scanned page are drawn
with it) and the Debian packages named in PACKAGES; bench/print_compare.py
installs them. A document whose source is missing is left out with a note.
The corpus is not part of the repository.
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

PACKAGES = ["ghostscript", "ghostscript-doc", "printer-driver-foo2zjs", "qpdf",
            "texlive-pstricks-doc", "texlive-latex-base-doc", "texlive-lang-chinese",
            "texlive-metapost-doc", "cups-filters"]

TL = "/usr/share/doc/texlive-doc"
# name, source, pages (qpdf page range), class
REAL = [
    ("tiger", TL + "/generic/pstricks/images/tiger.pdf", "1", "vector"),
    ("pstricks-doc", TL + "/generic/pstricks/pstricks-doc.pdf", "1-12", "pstricks"),
    ("pst-solides3d", TL + "/generic/pst-solides3d/pst-solides3d-doc.pdf", "20-29", "vector"),
    ("pst-geo", TL + "/generic/pst-geo/pst-geo-doc.pdf", "4-7", "vector"),
    ("pst-fractal", TL + "/generic/pst-fractal/pst-fractal-doc.pdf", "10-14", "vector"),
    ("pst-magneticfield", TL + "/generic/pst-magneticfield/pst-magneticfield-doc.pdf", "5-8",
     "vector"),
    ("pst-moire", TL + "/generic/pst-moire/pst-moire-doc.pdf", "1-6", "pstricks"),
    ("pst-marble-latte", TL + "/generic/pst-marble/examples/Latte.pdf", "1", "vector"),
    ("pst-cie", TL + "/generic/pst-cie/pst-cie-doc.pdf", "1-4", "pstricks"),
    ("pst-shell", TL + "/generic/pst-shell/pst-shell-doc.pdf", "1-4", "pstricks"),
    ("fiziko", TL + "/metapost/fiziko/fiziko.pdf", "1-5", "vector"),
    ("featpost", TL + "/metapost/featpost/doc/Exemplifier.pdf", "1-10", "vector"),
    ("gs-colour", "/usr/share/doc/ghostscript/GS9_Color_Management.pdf", "1-12", "mixed"),
    ("ornament-han", TL + "/latex/pgfornament-han/pgfornament-han_manual.pdf", "1-6", "cjk"),
    ("ctex", TL + "/latex/ctex/ctex.pdf", "1-10", "cjk"),
    ("cnbook", TL + "/plain/impatient-cn/cnbook.pdf", "1-20", "cjk"),
    ("exam-zh", TL + "/xelatex/exam-zh/examples/example-multiple.pdf", "1-5", "cjk"),
    ("source2e-120", TL + "/latex/base/source2e.pdf", "1-120", "text"),
    ("hyperref", TL + "/latex/hyperref/hyperref.pdf", "1-20", "text"),
    ("lamport", TL + "/latex/base/lamport-manual.pdf", "1-7", "text"),
    ("cups-testpage", "/usr/share/cups/data/default-testpage.pdf", "1", "mixed"),
    ("cups-form", "/usr/share/cups/data/form_english.pdf", "1", "text"),
]


# ---- a small PDF writer ------------------------------------------------------

class Pdf:
    def __init__(self):
        self.objects = []  # bytes bodies, object n at index n - 1

    def add(self, body):
        self.objects.append(body if isinstance(body, bytes) else body.encode("latin-1"))
        return len(self.objects)

    def reserve(self):
        self.objects.append(b"null")
        return len(self.objects)

    def set(self, num, body):
        self.objects[num - 1] = body if isinstance(body, bytes) else body.encode("latin-1")

    def stream(self, data, extra="", compress=True):
        if compress:
            data = zlib.compress(data, 6)
            extra += " /Filter /FlateDecode"
        return self.add(b"<< /Length %d %s >>\nstream\n" % (len(data), extra.encode()) + data +
                        b"\nendstream")

    def write(self, path, pages):
        """pages: list of (width, height, content bytes, resources text)."""
        catalog = self.reserve()
        tree = self.reserve()
        kids = []
        for w, h, content, resources in pages:
            c = self.stream(content)
            kids.append(self.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %g %g] "
                                 "/Contents %d 0 R /Resources << %s >> >>"
                                 % (tree, w, h, c, resources)))
        self.set(catalog, "<< /Type /Catalog /Pages %d 0 R >>" % tree)
        self.set(tree, "<< /Type /Pages /Count %d /Kids [%s] >>"
                 % (len(kids), " ".join("%d 0 R" % k for k in kids)))
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(self.objects) + 1, catalog, xref)
        with open(path, "wb") as f:
            f.write(out)


A4 = (595, 842)
HELV = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"


def gs_picture(path, device, dpi, w_pt, h_pt, ps):
    """Draws a PostScript program with Ghostscript into a JPEG file."""
    with tempfile.NamedTemporaryFile("w", suffix=".ps", delete=False) as f:
        f.write(ps)
        src = f.name
    try:
        subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=" + device,
                        "-dJPEGQ=85", "-r%d" % dpi, "-dDEVICEWIDTHPOINTS=%d" % w_pt,
                        "-dDEVICEHEIGHTPOINTS=%d" % h_pt, "-dFIXEDMEDIA",
                        "-sOutputFile=" + path, src], check=True)
    finally:
        os.unlink(src)


def jpeg_size(data):
    i = 2
    while i < len(data):
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h, data[i + 9]
        i += 2 + length
    raise ValueError("no frame in JPEG")


PICTURE_PS = """
/rnd { rand 2147483647 div } def
0 1 59 { pop rnd rnd rnd setrgbcolor newpath rnd 600 mul rnd 850 mul rnd 120 mul 0 360 arc fill } for
0.2 setlinewidth 0 1 400 { pop rnd rnd rnd setrgbcolor rnd 600 mul rnd 850 mul moveto
  rnd 600 mul rnd 850 mul lineto stroke } for
showpage
"""


def image_page(pdf, name, w, h, data, cs, bpc, filt, extra=""):
    dictionary = "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s " \
                 "/BitsPerComponent %d %s" % (w, h, cs, bpc, extra)
    if filt == "dct":
        img = pdf.add(b"<< /Length %d %s /Filter /DCTDecode >>\nstream\n"
                      % (len(data), dictionary.encode()) + data + b"\nendstream")
    else:
        img = pdf.stream(data, dictionary)
    return (A4[0], A4[1], b"q 595 0 0 842 0 0 cm /%s Do Q\n" % name.encode(),
            "/XObject << /%s %d 0 R >>" % (name, img))


def gray_pixels(w, h, seed):
    rows = []
    for y in range(h):
        v = (y * 255 // max(1, h - 1))
        rows.append(bytes(((x * 7 + v + ((x ^ y) & 31)) & 255) for x in range(w)))
    return b"".join(rows)


def flate_gray(folder, dpi):
    w, h = A4[0] * dpi // 72, A4[1] * dpi // 72
    # Rows differ only by an offset: cheap to make, still a full-page image.
    base = bytes(((x * 255 // w) ^ (x >> 3)) & 255 for x in range(w + 256))
    data = b"".join(base[y % 256:y % 256 + w] for y in range(h))
    pdf = Pdf()
    pdf.write(os.path.join(folder, "img-gray-flate-%d.pdf" % dpi),
              [image_page(pdf, "Im", w, h, data, "/DeviceGray", 8, "flate")])


def flate_rgb(folder, dpi):
    w, h = A4[0] * dpi // 72, A4[1] * dpi // 72
    base = bytes(((x * 3 + c * 85) ^ (x >> 2)) & 255 for x in range(w + 256) for c in range(3))
    data = b"".join(base[3 * (y % 256):3 * (y % 256 + w)] for y in range(h))
    pdf = Pdf()
    pdf.write(os.path.join(folder, "img-rgb-flate-%d.pdf" % dpi),
              [image_page(pdf, "Im", w, h, data, "/DeviceRGB", 8, "flate")])


def jpeg_rgb(folder, dpi, device="jpeg", name="img-rgb-jpeg"):
    tmp = os.path.join(folder, ".picture.jpg")
    gs_picture(tmp, device, dpi, A4[0], A4[1], PICTURE_PS)
    with open(tmp, "rb") as f:
        data = f.read()
    os.unlink(tmp)
    w, h, comps = jpeg_size(data)
    pdf = Pdf()
    pdf.write(os.path.join(folder, "%s-%d.pdf" % (name, dpi)),
              [image_page(pdf, "Im", w, h, data, "/DeviceRGB" if comps == 3 else "/DeviceGray",
                          8, "dct")])


def bilevel(folder):
    w, h = A4[0] * 600 // 72, A4[1] * 600 // 72
    stride = (w + 7) // 8
    rows = []
    for y in range(h):
        rows.append(bytes((0xF0 if (y // 40 + x // 5) % 3 else 0xFF) for x in range(stride)))
    pdf = Pdf()
    pdf.write(os.path.join(folder, "img-1bit-600.pdf"),
              [image_page(pdf, "Im", w, h, b"".join(rows), "/DeviceGray", 1, "flate")])


def scanned(folder, corpus_src):
    """A text page rendered at 300 dpi in gray, as a scanner's JPEG, three pages."""
    pages = []
    pdf = Pdf()
    for n in (5, 6, 7):
        tmp = os.path.join(folder, ".scan.jpg")
        subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=jpeggray",
                        "-dJPEGQ=75", "-r300", "-dFirstPage=%d" % n, "-dLastPage=%d" % n,
                        "-sOutputFile=" + tmp, corpus_src], check=True)
        with open(tmp, "rb") as f:
            data = f.read()
        os.unlink(tmp)
        w, h, _ = jpeg_size(data)
        pages.append(image_page(pdf, "Scan", w, h, data, "/DeviceGray", 8, "dct"))
    pdf.write(os.path.join(folder, "scanned.pdf"), pages)


def many_images(folder):
    pdf = Pdf()
    rnd = random.Random(7)
    refs, content = [], bytearray()
    for i in range(120):
        w, h = rnd.choice([(64, 48), (200, 150), (320, 240)])
        data = bytes((x * 5 + y * 3 + i * 11) & 255 for y in range(h) for x in range(w))
        refs.append(pdf.stream(data, "/Type /XObject /Subtype /Image /Width %d /Height %d "
                               "/ColorSpace /DeviceGray /BitsPerComponent 8" % (w, h)))
        x, y = (i % 10) * 58 + 8, (i // 10) * 69 + 8
        content += b"q 52 0 0 40 %d %d cm /I%d Do Q\n" % (x, y, i)
    res = "/XObject << %s >>" % " ".join("/I%d %d 0 R" % (i, r) for i, r in enumerate(refs))
    pdf.write(os.path.join(folder, "img-thumbnails.pdf"), [(A4[0], A4[1], bytes(content), res)])


def transparency_groups(folder):
    pdf = Pdf()
    pages = []
    for p in range(4):
        forms, content = [], bytearray()
        for i in range(12):
            body = b"%g %g %g rg 0 0 160 120 re f 0 0 0 RG 4 w 10 10 m 150 110 l S" % (
                (i % 3) / 2, (i % 5) / 4, (i % 7) / 6)
            forms.append(pdf.stream(body, "/Type /XObject /Subtype /Form /BBox [0 0 160 120] "
                                    "/Group << /S /Transparency /I %s /K %s >>"
                                    % ("true" if i % 2 else "false",
                                       "true" if i % 4 == 1 else "false")))
            content += b"q /G%d gs 1 0 0 1 %d %d cm /F%d Do Q\n" % (
                i, 30 + (i % 3) * 170, 60 + (i // 3) * 180, i)
        modes = ["Normal", "Multiply", "Screen", "Darken", "Lighten", "Difference"]
        gs = " ".join("/G%d << /ca %.2f /CA 0.8 /BM /%s >>" % (i, 0.4 + 0.05 * i,
                                                                 modes[(i + p) % len(modes)])
                      for i in range(12))
        xo = " ".join("/F%d %d 0 R" % (i, f) for i, f in enumerate(forms))
        pages.append((A4[0], A4[1], bytes(content),
                      "/ExtGState << %s >> /XObject << %s >>" % (gs, xo)))
    pdf.write(os.path.join(folder, "transp-groups.pdf"), pages)


def soft_masks(folder):
    pdf = Pdf()
    pages = []
    for p in range(3):
        mask_form = pdf.stream(
            b"/Sh sh", "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S "
            "/Transparency /CS /DeviceGray >> /Resources << /Shading << /Sh << /ShadingType %d "
            "/ColorSpace /DeviceGray /Coords %s /Function << /FunctionType 2 /Domain [0 1] "
            "/C0 [0] /C1 [1] /N 1 >> /Extend [true true] >> >> >>"
            % (2 + p % 2, "[0 0 595 842]" if p % 2 == 0 else "[297 421 0 297 421 400]"))
        w, h = 300, 400
        alpha = bytes(((x + y) * 255 // (w + h)) for y in range(h) for x in range(w))
        smask = pdf.stream(alpha, "/Type /XObject /Subtype /Image /Width %d /Height %d "
                           "/ColorSpace /DeviceGray /BitsPerComponent 8" % (w, h))
        pix = bytes(((x * 3) ^ (y * 2)) & 255 for y in range(h) for x in range(w) for _ in (0, 1, 2))
        img = pdf.stream(pix, "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                         "/DeviceRGB /BitsPerComponent 8 /SMask %d 0 R" % (w, h, smask))
        content = (b"0.9 0.3 0.1 rg 40 40 515 762 re f\n"
                   b"q /M gs 0 0.4 0.8 rg 0 0 595 842 re f 0 g BT /F1 48 Tf 60 400 Td "
                   b"(Soft mask) Tj ET Q\n"
                   b"q 300 0 0 400 150 200 cm /Im Do Q\n")
        pages.append((A4[0], A4[1], content,
                      "/ExtGState << /M << /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >> >> "
                      "/XObject << /Im %d 0 R >> %s" % (mask_form, img, HELV)))
    pdf.write(os.path.join(folder, "transp-smask.pdf"), pages)


def nearly_empty(folder, count=2000):
    pdf = Pdf()
    pages = [(A4[0], A4[1], b"BT /F1 8 Tf 290 30 Td (%d) Tj ET\n" % (i + 1), HELV)
             for i in range(count)]
    pdf.write(os.path.join(folder, "empty-%d.pdf" % count), pages)


def mixed_sizes(folder):
    sizes = [(595, 842), (842, 595), (420, 595), (842, 1191), (612, 792), (612, 1008),
             (283, 420), (792, 612), (499, 709), (1191, 842)]
    pdf = Pdf()
    pages = []
    for i, (w, h) in enumerate(sizes):
        content = (b"2 w 0 G 20 20 %d %d re S BT /F1 36 Tf 40 %d Td (Page %d: %d x %d pt) Tj ET\n"
                   b"0.5 g %d %d 80 80 re f\n" % (w - 40, h - 40, h - 80, i + 1, w, h,
                                                  w // 2 - 40, h // 2 - 40))
        pages.append((w, h, content, HELV))
    pdf.write(os.path.join(folder, "mixed-sizes.pdf"), pages)


def dense_vector(folder):
    rnd = random.Random(3)
    pdf = Pdf()
    pages = []
    for p in range(3):
        out = bytearray()
        for i in range(15000):
            x, y = rnd.uniform(20, 575), rnd.uniform(20, 822)
            s = rnd.uniform(2, 30)
            out += b"%.2f g %.1f %.1f m %.1f %.1f l %.1f %.1f l f\n" % (
                rnd.random(), x, y, x + s, y + rnd.uniform(-s, s), x + rnd.uniform(-s, s), y + s)
        for i in range(4000):
            x, y = rnd.uniform(20, 575), rnd.uniform(20, 822)
            out += b"%.2f w %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c S\n" % (
                rnd.uniform(0.1, 2), x, y, x + 20, y + 40, x + 40, y - 20, x + 60, y + 10)
        pages.append((A4[0], A4[1], bytes(out), ""))
    pdf.write(os.path.join(folder, "vector-dense.pdf"), pages)


def shadings(folder):
    pdf = Pdf()
    content = (b"q /S1 sh Q q 100 100 m 500 100 l 300 700 l h W n /S2 sh Q\n"
               b"q 0 0 0 rg BT /F1 30 Tf 50 780 Td (Shadings) Tj ET Q\n")
    res = ("/Shading << /S1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 595 842] "
           "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0.2] /C1 [0.1 0.2 0.8] /N 1 >> "
           "/Extend [true true] >> /S2 << /ShadingType 3 /ColorSpace /DeviceGray "
           "/Coords [300 400 10 300 400 300] /Function << /FunctionType 2 /Domain [0 1] "
           "/C0 [0] /C1 [1] /N 1 >> >> >> " + HELV)
    pdf.write(os.path.join(folder, "shadings.pdf"), [(A4[0], A4[1], content, res)] * 2)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/print-corpus"
    os.makedirs(folder, exist_ok=True)
    made = []

    def note(path):
        made.append(os.path.basename(path))

    for name, src, pages, _cls in REAL:
        out = os.path.join(folder, name + ".pdf")
        if os.path.exists(out):
            note(out)
            continue
        if not os.path.exists(src):
            print("missing (left out): %s" % src, file=sys.stderr)
            continue
        subprocess.run(["qpdf", "--empty", "--pages", src, pages, "--", out], check=True)
        note(out)
    generators = [
        ("img-gray-flate-150.pdf", lambda: flate_gray(folder, 150)),
        ("img-gray-flate-300.pdf", lambda: flate_gray(folder, 300)),
        ("img-gray-flate-600.pdf", lambda: flate_gray(folder, 600)),
        ("img-rgb-flate-300.pdf", lambda: flate_rgb(folder, 300)),
        ("img-rgb-jpeg-150.pdf", lambda: jpeg_rgb(folder, 150)),
        ("img-rgb-jpeg-300.pdf", lambda: jpeg_rgb(folder, 300)),
        ("img-gray-jpeg-600.pdf", lambda: jpeg_rgb(folder, 600, "jpeggray", "img-gray-jpeg")),
        ("img-1bit-600.pdf", lambda: bilevel(folder)),
        ("img-thumbnails.pdf", lambda: many_images(folder)),
        ("scanned.pdf", lambda: scanned(folder, TL + "/latex/base/source2e.pdf")),
        ("transp-groups.pdf", lambda: transparency_groups(folder)),
        ("transp-smask.pdf", lambda: soft_masks(folder)),
        ("shadings.pdf", lambda: shadings(folder)),
        ("vector-dense.pdf", lambda: dense_vector(folder)),
        ("mixed-sizes.pdf", lambda: mixed_sizes(folder)),
        ("empty-2000.pdf", lambda: nearly_empty(folder)),
    ]
    for name, make in generators:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            make()
        note(path)
    print("%d documents in %s" % (len(made), folder))


if __name__ == "__main__":
    main()
