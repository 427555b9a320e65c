#!/usr/bin/env python3
"""Writes printmonitor's resource set of the QD7176 series into QD7176/:

  Strings/<language>.lproj/VarnixLocalizable.strings   status texts per language
  GifData.strings                                      status id -> animation
  Resources/Resources.png                              the printer's picture
  Resources/Gif/*.gif                                  the status animations
  Other/special_status.cfg                             combined messages
  Other/ignore_status*.cfg                             what each ignore level hides

The status ids are the series' own (the printer reports them in its status
list; the information module writes them as "0x" and upper-case hex). The
files are committed; run this (Python 3 with Pillow) after changing a text
or a picture: ./make_resources.py
"""
import json
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SERIES = os.path.join(HERE, "QD7176")

# id: (animation, {language: (title, help)})
# The help texts may hold %Text%: the item's argument, looked up in the
# table (paper_list_0xNN, paper_weight_0xNN).
MESSAGES = {
    "0x30201001": ("paper_out", {
        "en": ("Out of paper", "Load paper into tray 1, then push the tray back in. Printing continues by itself."),
        "zh-Hans": ("缺纸", "请在纸盒1中装入纸张，然后将纸盒推回原位，打印会自动继续。"),
        "zh-Hant": ("缺紙", "請在紙匣1中裝入紙張，然後將紙匣推回原位，列印會自動繼續。"),
        "ar": ("نفد الورق", "ضع الورق في الدرج 1 ثم أعد الدرج إلى مكانه. ستستمر الطباعة تلقائيًا."),
        "he": ("אין נייר", "טען נייר במגש 1 והחזר את המגש למקומו. ההדפסה תימשך מעצמה."),
    }),
    "0x30201002": ("paper_out", {
        "en": ("Manual feed slot is empty", "Put one sheet into the manual feed slot, print side up."),
        "zh-Hans": ("手动进纸口无纸", "请在手动进纸口放入一张纸，打印面朝上。"),
        "zh-Hant": ("手動進紙口無紙", "請在手動進紙口放入一張紙，列印面朝上。"),
        "ar": ("فتحة التغذية اليدوية فارغة", "ضع ورقة واحدة في فتحة التغذية اليدوية ووجه الطباعة للأعلى."),
        "he": ("חריץ ההזנה הידנית ריק", "הכנס גיליון אחד לחריץ ההזנה הידנית, צד ההדפסה כלפי מעלה."),
    }),
    "0x30202001": ("paper_jam", {
        "en": ("Paper jam at the tray", "Pull tray 1 out, remove the jammed paper, then push the tray back in."),
        "zh-Hans": ("纸盒处卡纸", "请拉出纸盒1，取出卡住的纸张，然后将纸盒推回原位。"),
        "zh-Hant": ("紙匣處卡紙", "請拉出紙匣1，取出卡住的紙張，然後將紙匣推回原位。"),
        "ar": ("انحشار الورق عند الدرج", "اسحب الدرج 1 وأزل الورق المحشور ثم أعد الدرج إلى مكانه."),
        "he": ("חסימת נייר במגש", "משוך את מגש 1 החוצה, הוצא את הנייר התקוע והחזר את המגש."),
    }),
    "0x30202002": ("paper_jam", {
        "en": ("Paper jam inside the printer", "Open the front cover, take out the toner cartridge and pull the jammed paper out slowly. Put the cartridge back and close the cover."),
        "zh-Hans": ("打印机内部卡纸", "请打开前盖，取出粉盒，缓慢拉出卡住的纸张，然后装回粉盒并关闭前盖。"),
        "zh-Hant": ("印表機內部卡紙", "請打開前蓋，取出碳粉匣，緩慢拉出卡住的紙張，然後裝回碳粉匣並關閉前蓋。"),
        "ar": ("انحشار الورق داخل الطابعة", "افتح الغطاء الأمامي وأخرج خرطوشة الحبر واسحب الورق المحشور ببطء. أعد الخرطوشة وأغلق الغطاء."),
        "he": ("חסימת נייר בתוך המדפסת", "פתח את המכסה הקדמי, הוצא את מחסנית הטונר ומשוך את הנייר התקוע לאט. החזר את המחסנית וסגור את המכסה."),
    }),
    "0x30202003": ("paper_jam", {
        "en": ("Paper jam at the output", "Open the rear cover and pull the jammed paper out, then close the cover."),
        "zh-Hans": ("出纸口卡纸", "请打开后盖，拉出卡住的纸张，然后关闭后盖。"),
        "zh-Hant": ("出紙口卡紙", "請打開後蓋，拉出卡住的紙張，然後關閉後蓋。"),
        "ar": ("انحشار الورق عند المخرج", "افتح الغطاء الخلفي واسحب الورق المحشور ثم أغلق الغطاء."),
        "he": ("חסימת נייר ביציאה", "פתח את המכסה האחורי, משוך את הנייר התקוע וסגור את המכסה."),
    }),
    "0x30202004": ("paper_jam", {
        "en": ("Paper jam in the duplex unit", "Pull the duplex unit out at the back, remove the jammed paper and push the unit back in."),
        "zh-Hans": ("双面单元卡纸", "请从背面拉出双面单元，取出卡住的纸张，然后将其推回原位。"),
        "zh-Hant": ("雙面單元卡紙", "請從背面拉出雙面單元，取出卡住的紙張，然後將其推回原位。"),
        "ar": ("انحشار الورق في وحدة الطباعة على الوجهين", "اسحب وحدة الطباعة على الوجهين من الخلف وأزل الورق المحشور ثم أعدها إلى مكانها."),
        "he": ("חסימת נייר ביחידת ההדפסה הדו-צדדית", "משוך את היחידה הדו-צדדית מאחור, הוצא את הנייר התקוע והחזר את היחידה."),
    }),
    "0x30203001": ("cover_open", {
        "en": ("Front cover open", "Close the front cover of the printer."),
        "zh-Hans": ("前盖打开", "请关闭打印机的前盖。"),
        "zh-Hant": ("前蓋開啟", "請關閉印表機的前蓋。"),
        "ar": ("الغطاء الأمامي مفتوح", "أغلق الغطاء الأمامي للطابعة."),
        "he": ("המכסה הקדמי פתוח", "סגור את המכסה הקדמי של המדפסת."),
    }),
    "0x30203002": ("cover_open", {
        "en": ("Rear cover open", "Close the rear cover of the printer."),
        "zh-Hans": ("后盖打开", "请关闭打印机的后盖。"),
        "zh-Hant": ("後蓋開啟", "請關閉印表機的後蓋。"),
        "ar": ("الغطاء الخلفي مفتوح", "أغلق الغطاء الخلفي للطابعة."),
        "he": ("המכסה האחורי פתוח", "סגור את המכסה האחורי של המדפסת."),
    }),
    "0x3010300C": ("toner_low", {
        "en": ("Toner low", "The toner is running low. Have a new cartridge ready; printing goes on until it is empty."),
        "zh-Hans": ("粉盒余量不足", "粉盒即将用完，请准备新的粉盒；用完之前仍可继续打印。"),
        "zh-Hant": ("碳粉不足", "碳粉即將用完，請準備新的碳粉匣；用完之前仍可繼續列印。"),
        "ar": ("الحبر منخفض", "الحبر على وشك النفاد. جهّز خرطوشة جديدة؛ تستمر الطباعة حتى ينفد."),
        "he": ("טונר נמוך", "הטונר עומד להיגמר. הכן מחסנית חדשה; ההדפסה נמשכת עד שייגמר."),
    }),
    "0x30103011": ("toner_empty", {
        "en": ("Toner empty", "Replace the toner cartridge: open the front cover, take the old cartridge out and put the new one in."),
        "zh-Hans": ("粉盒已用完", "请更换粉盒：打开前盖，取出旧粉盒，装入新粉盒。"),
        "zh-Hant": ("碳粉已用完", "請更換碳粉匣：打開前蓋，取出舊碳粉匣，裝入新碳粉匣。"),
        "ar": ("نفد الحبر", "استبدل خرطوشة الحبر: افتح الغطاء الأمامي وأخرج الخرطوشة القديمة وضع الجديدة."),
        "he": ("הטונר נגמר", "החלף את מחסנית הטונר: פתח את המכסה הקדמי, הוצא את המחסנית הישנה והכנס את החדשה."),
    }),
    "0x30204001": ("toner_low", {
        "en": ("Drum near end of life", "The imaging drum will need replacing soon. Have a new drum ready."),
        "zh-Hans": ("硒鼓即将到达寿命", "硒鼓即将需要更换，请准备新的硒鼓。"),
        "zh-Hant": ("感光鼓即將到達壽命", "感光鼓即將需要更換，請準備新的感光鼓。"),
        "ar": ("اقتراب نهاية عمر الأسطوانة", "ستحتاج أسطوانة التصوير إلى الاستبدال قريبًا. جهّز أسطوانة جديدة."),
        "he": ("התוף מתקרב לסוף חייו", "יהיה צורך להחליף את תוף ההדמיה בקרוב. הכן תוף חדש."),
    }),
    "0x30204002": ("toner_empty", {
        "en": ("Replace the drum", "The imaging drum has reached the end of its life. Replace it to go on printing."),
        "zh-Hans": ("请更换硒鼓", "硒鼓已到达寿命，请更换后继续打印。"),
        "zh-Hant": ("請更換感光鼓", "感光鼓已到達壽命，請更換後繼續列印。"),
        "ar": ("استبدل الأسطوانة", "انتهى عمر أسطوانة التصوير. استبدلها لمتابعة الطباعة."),
        "he": ("החלף את התוף", "תוף ההדמיה הגיע לסוף חייו. החלף אותו כדי להמשיך להדפיס."),
    }),
    "0x30205001": ("output_full", {
        "en": ("Output tray full", "Take the printed pages out of the output tray."),
        "zh-Hans": ("出纸托盘已满", "请取走出纸托盘中已打印的纸张。"),
        "zh-Hant": ("出紙托盤已滿", "請取走出紙托盤中已列印的紙張。"),
        "ar": ("درج الإخراج ممتلئ", "أخرج الصفحات المطبوعة من درج الإخراج."),
        "he": ("מגש הפלט מלא", "הוצא את הדפים המודפסים ממגש הפלט."),
    }),
    "0x30206001": ("error", {
        "en": ("Printer memory full", "The job is too large for the printer's memory. Print fewer pages at a time or at a lower resolution."),
        "zh-Hans": ("打印机内存已满", "作业过大，超出打印机内存。请分批打印或降低分辨率。"),
        "zh-Hant": ("印表機記憶體已滿", "工作過大，超出印表機記憶體。請分批列印或降低解析度。"),
        "ar": ("ذاكرة الطابعة ممتلئة", "المهمة أكبر من ذاكرة الطابعة. اطبع صفحات أقل في كل مرة أو بدقة أقل."),
        "he": ("זיכרון המדפסת מלא", "העבודה גדולה מדי לזיכרון המדפסת. הדפס פחות דפים בכל פעם או ברזולוציה נמוכה יותר."),
    }),
    "0x30100066": ("warming_up", {
        "en": ("Warming up", "The printer is getting ready. Printing starts in a moment."),
        "zh-Hans": ("正在预热", "打印机正在准备，稍后开始打印。"),
        "zh-Hant": ("正在預熱", "印表機正在準備，稍後開始列印。"),
        "ar": ("جارٍ الإحماء", "الطابعة تستعد. ستبدأ الطباعة بعد لحظات."),
        "he": ("מתחממת", "המדפסת מתכוננת. ההדפסה תתחיל בעוד רגע."),
    }),
    "0x30299001": ("paper_jam", {
        "en": ("Paper jam with the front cover open", "Remove the jammed paper from inside the printer, then close the front cover."),
        "zh-Hans": ("卡纸且前盖打开", "请取出打印机内部卡住的纸张，然后关闭前盖。"),
        "zh-Hant": ("卡紙且前蓋開啟", "請取出印表機內部卡住的紙張，然後關閉前蓋。"),
        "ar": ("انحشار الورق والغطاء الأمامي مفتوح", "أزل الورق المحشور من داخل الطابعة ثم أغلق الغطاء الأمامي."),
        "he": ("חסימת נייר והמכסה הקדמי פתוח", "הוצא את הנייר התקוע מתוך המדפסת וסגור את המכסה הקדמי."),
    }),
}
# Paper size and type checks: the argument names what the tray must hold.
for ids, kind in ((("0x30102029", "0x3010202A", "0x3010202D", "0x3010202E"), "size"),
                  (("0x3010202B", "0x3010202C", "0x30102030", "0x30102031"), "type")):
    for i in ids:
        MESSAGES[i] = ("paper_mismatch", {
            "en": ("Paper size does not match" if kind == "size" else "Paper type does not match",
                   "Load %Text% paper into the tray, or change the setting at the printer's panel."),
            "zh-Hans": ("纸张尺寸不匹配" if kind == "size" else "纸张类型不匹配",
                        "请在纸盒中装入%Text%纸张，或在打印机面板上更改设置。"),
            "zh-Hant": ("紙張尺寸不相符" if kind == "size" else "紙張類型不相符",
                        "請在紙匣中裝入%Text%紙張，或在印表機面板上變更設定。"),
            "ar": ("حجم الورق غير مطابق" if kind == "size" else "نوع الورق غير مطابق",
                   "ضع ورقًا من نوع %Text% في الدرج، أو غيّر الإعداد من لوحة الطابعة."),
            "he": ("גודל הנייר אינו תואם" if kind == "size" else "סוג הנייר אינו תואם",
                   "טען נייר %Text% במגש, או שנה את ההגדרה בלוח המדפסת."),
        })

# The texts the paper checks' arguments name.
PAPER_SIZES = ["A4", "Letter", "Legal", "A5", "B5", "Executive", "A6", "Folio", "16K", "Statement"]
PAPER_TYPES = {
    "en": ["plain", "thick", "thin", "transparency", "envelope", "label"],
    "zh-Hans": ["普通纸", "厚纸", "薄纸", "透明胶片", "信封", "标签纸"],
    "zh-Hant": ["普通紙", "厚紙", "薄紙", "透明膠片", "信封", "標籤紙"],
    "ar": ["عادي", "سميك", "رقيق", "شفاف", "مغلف", "ملصقات"],
    "he": ["רגיל", "עבה", "דק", "שקף", "מעטפה", "מדבקות"],
}
# Extra help of a combination (its sub_resume_id).
NOTES = {
    "0x30299001_note": {
        "en": "If paper jams again and again, check that the paper is not curled or damp.",
        "zh-Hans": "如果反复卡纸，请检查纸张是否卷曲或受潮。",
        "zh-Hant": "如果反覆卡紙，請檢查紙張是否捲曲或受潮。",
        "ar": "إذا تكرر انحشار الورق، فتأكد من أن الورق غير ملتف أو رطب.",
        "he": "אם הנייר נתקע שוב ושוב, ודא שהנייר אינו מסולסל או לח.",
    },
}
LANGUAGES = ["en", "zh-Hans", "zh-Hant", "ar", "he"]


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def strings_tables():
    for lang in LANGUAGES:
        lines = ["/* Status texts of the QD7176 series (%s). */" % lang]
        for sid in sorted(MESSAGES):
            title, help_text = MESSAGES[sid][1][lang]
            lines.append("%s = %s;" % (quote(sid + "_title"), quote(title)))
            lines.append("%s = %s;" % (quote(sid + "_resume"), quote(help_text)))
        for i, name in enumerate(PAPER_SIZES):
            lines.append("%s = %s;" % (quote("paper_list_0x%02X" % i), quote(name)))
        for i, name in enumerate(PAPER_TYPES[lang]):
            lines.append("%s = %s;" % (quote("paper_weight_0x%02X" % i), quote(name)))
        for key, texts in sorted(NOTES.items()):
            lines.append("%s = %s;" % (quote(key), quote(texts[lang])))
        write(os.path.join(SERIES, "Strings", lang + ".lproj", "VarnixLocalizable.strings"),
              "\n".join(lines) + "\n")
    gifs = ["/* The animation of each status. */"]
    for sid in sorted(MESSAGES):
        gifs.append("%s = %s;" % (quote(sid + "_gif"), quote(MESSAGES[sid][0] + ".gif")))
    gifs.append("%s = %s;" % (quote("Power_Off_gif"), quote("power_off.gif")))
    write(os.path.join(SERIES, "GifData.strings"), "\n".join(gifs) + "\n")


def other_files():
    special = [{"status_id": ["0x30202002", "0x30203001"], "new_id": "0x30299001",
                "sub_resume_id": "0x30299001_note"}]
    write(os.path.join(SERIES, "Other", "special_status.cfg"), json.dumps(special, indent=2) + "\n")
    # Level 0 (the default) hides nothing; the level files hide, by bit:
    # 1 supplies running low, 2 paper checks, 4 warming up.
    levels = {
        0: [],
        1: ["0x3010300C", "0x30204001"],
        2: ["0x30102029", "0x3010202A", "0x3010202D", "0x3010202E",
            "0x3010202B", "0x3010202C", "0x30102030", "0x30102031"],
        3: ["0x30100066"],
    }
    for level in range(0, 8):
        ids = levels.get(level, [])
        # One id a line, no line end after the last (it would make an empty entry).
        write(os.path.join(SERIES, "Other", "ignore_status_level_%d.cfg" % level), "\n".join(ids))
    write(os.path.join(SERIES, "Other", "ignore_status.cfg"), "")


# ---- pictures: a small printer drawn in flat shapes

W, H = 200, 150
BODY, DARK, PAPER, RED, AMBER, GREEN, BG = (
    (88, 92, 102), (52, 55, 62), (250, 250, 250), (210, 33, 43), (242, 166, 0), (60, 170, 90),
    (255, 255, 255))


def printer(draw, cover_angle=0, tray_paper=True, out_paper=False, light=GREEN):
    draw.rounded_rectangle([30, 50, 170, 120], 8, fill=BODY)            # body
    draw.rectangle([40, 108, 160, 124], fill=DARK)                      # tray
    if tray_paper:
        draw.rectangle([46, 110, 154, 114], fill=PAPER)
    draw.rectangle([55, 40, 145, 52], fill=DARK)                        # output slot
    if out_paper:
        draw.polygon([(62, 42), (138, 42), (132, 22), (68, 22)], fill=PAPER, outline=(200, 200, 200))
    draw.ellipse([150, 60, 160, 70], fill=light)                        # status light
    # Front cover: a panel that swings down by cover_angle (0 closed).
    top = 70 + cover_angle
    draw.rectangle([40, top, 140, top + 30 - cover_angle // 2], fill=(118, 122, 132))


def frames_paper_out():
    for blink in (True, False, True, False):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        printer(d, tray_paper=False, light=RED if blink else BODY)
        if blink:
            d.rectangle([40, 108, 160, 124], outline=RED, width=3)
        yield im


def frames_paper_jam():
    for step in range(4):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        printer(d, light=RED if step % 2 == 0 else BODY)
        # A crumpled sheet sticking out, with a red cross.
        d.polygon([(70, 60), (110, 48), (135, 66), (100, 80), (80, 74)], fill=PAPER,
                  outline=(160, 160, 160))
        if step % 2 == 0:
            d.line([(88, 54), (118, 78)], fill=RED, width=5)
            d.line([(118, 54), (88, 78)], fill=RED, width=5)
        yield im


def frames_cover_open():
    for angle in (0, 10, 20, 30, 20, 10):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        printer(d, cover_angle=angle, light=RED if angle else BODY)
        yield im


def cartridge(d, level, colour):
    d.rounded_rectangle([60, 45, 140, 105], 6, outline=DARK, width=3, fill=BG)
    inner = 101 - int(52 * level)
    if level > 0:
        d.rectangle([64, inner, 136, 101], fill=colour)


def frames_toner(low):
    levels = (0.35, 0.25, 0.15, 0.25) if low else (0.0, 0.0, 0.0, 0.0)
    for i, level in enumerate(levels):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        cartridge(d, level, (30, 30, 30))
        mark = AMBER if low else RED
        if i % 2 == 0:
            d.ellipse([150, 40, 174, 64], fill=mark)
            d.rectangle([160, 45, 164, 55], fill=BG)
            d.rectangle([160, 57, 164, 60], fill=BG)
        yield im


def frames_paper_mismatch():
    for i in range(4):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        big = i % 2 == 0
        d.rectangle([50, 30, 100 if big else 90, 110 if big else 95], fill=PAPER, outline=DARK, width=2)
        d.rectangle([115, 40, 160, 100], fill=PAPER, outline=AMBER, width=3)
        d.text((103, 62), "?", fill=RED)
        yield im


def frames_output_full():
    for i in range(4):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        printer(d, out_paper=True, light=AMBER if i % 2 == 0 else BODY)
        for k in range(3 + i % 2):
            d.rectangle([64, 38 - 4 * k, 136, 40 - 4 * k], fill=PAPER, outline=(180, 180, 180))
        yield im


def frames_warming_up():
    for i in range(4):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        printer(d, light=AMBER)
        for k in range(3):
            colour = AMBER if k <= i % 3 else (220, 220, 220)
            d.ellipse([78 + 18 * k, 128, 90 + 18 * k, 140], fill=colour)
        yield im


def frames_error():
    for i in range(2):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        printer(d, light=RED if i == 0 else BODY)
        if i == 0:
            d.ellipse([86, 10, 114, 38], fill=RED)
            d.rectangle([98, 15, 102, 28], fill=BG)
            d.rectangle([98, 30, 102, 34], fill=BG)
        yield im


def frames_power_off():
    for i in range(2):
        im = Image.new("RGB", (W, H), BG)
        d = ImageDraw.Draw(im)
        printer(d, light=BODY)
        # A cable with its plug pulled out.
        d.line([(170, 100), (185, 100), (185, 135), (120, 135)], fill=DARK, width=4)
        d.rectangle([96 - (6 if i else 0), 128, 118 - (6 if i else 0), 142], fill=DARK)
        if i == 0:
            d.line([(70, 60), (130, 110)], fill=RED, width=5)
        yield im


def save_gif(name, frames, ms=400):
    frames = [f.convert("P", palette=Image.Palette.ADAPTIVE, colors=32) for f in frames]
    path = os.path.join(SERIES, "Resources", "Gif", name + ".gif")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=ms, loop=0,
                   optimize=True)


def pictures():
    im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    printer(ImageDraw.Draw(im))
    path = os.path.join(SERIES, "Resources", "Resources.png")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    im.save(path, optimize=True)
    save_gif("paper_out", list(frames_paper_out()))
    save_gif("paper_jam", list(frames_paper_jam()))
    save_gif("cover_open", list(frames_cover_open()), ms=250)
    save_gif("toner_low", list(frames_toner(True)))
    save_gif("toner_empty", list(frames_toner(False)))
    save_gif("paper_mismatch", list(frames_paper_mismatch()))
    save_gif("output_full", list(frames_output_full()))
    save_gif("warming_up", list(frames_warming_up()), ms=300)
    save_gif("error", list(frames_error()))
    save_gif("power_off", list(frames_power_off()), ms=600)


if __name__ == "__main__":
    strings_tables()
    other_files()
    pictures()
