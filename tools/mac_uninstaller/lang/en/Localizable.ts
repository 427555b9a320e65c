<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>温馨提示：</source>
        <translation>Tip:</translation>
    </message>
    <message>
        <source>打印机驱动%Text%卸载成功。</source>
        <translation>The printer driver %Text% was uninstalled.</translation>
    </message>
    <message>
        <source>继续卸载</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>%Text%打印机正在打印，请完成打印后再卸载驱动。</source>
        <translation>%Text%The printer is printing. Uninstall the driver when printing has finished.</translation>
    </message>
    <message>
        <source>扫描程序正在使用中，无法执行卸载。</source>
        <translation>A scanning program is in use; the driver cannot be uninstalled now.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>恭喜，您已成功卸载驱动，感谢您的使用。</source>
        <translation>The driver was uninstalled. Thank you for using it.</translation>
    </message>
    <message>
        <source>您确定要退出驱动卸载向导吗？</source>
        <translation>Do you want to leave the driver uninstall wizard?</translation>
    </message>
    <message>
        <source>驱动卸载向导</source>
        <translation>Driver Uninstall Wizard</translation>
    </message>
    <message>
        <source>请选择要卸载的打印机驱动：</source>
        <translation>Choose the printer driver to uninstall:</translation>
    </message>
    <message>
        <source>删除所选</source>
        <translation>Delete Selected</translation>
    </message>
    <message>
        <source>全部删除</source>
        <translation>Delete All</translation>
    </message>
    <message>
        <source>正在卸载驱动…</source>
        <translation>Uninstalling the driver…</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>驱动</source>
        <translation>Driver</translation>
    </message>
    <message>
        <source>打印机驱动%Text%卸载失败。</source>
        <translation>The printer driver %Text% could not be uninstalled.</translation>
    </message>
    <message>
        <source>驱动未能完全卸载。</source>
        <translation>The driver was not completely removed.</translation>
    </message>
    <message>
        <source>卸载脚本未能完成：%Text%</source>
        <translation>The uninstall script did not finish: %Text%</translation>
    </message>
    <message>
        <source>未能删除的打印机：%Text%</source>
        <translation>Printers not removed: %Text%</translation>
    </message>
    <message>
        <source>已删除的打印机：%Text%</source>
        <translation>Printers removed: %Text%</translation>
    </message>
    <message>
        <source>已停止的程序：%Text%</source>
        <translation>Programs stopped: %Text%</translation>
    </message>
    <message>
        <source>打印机驱动</source>
        <translation>Printer drivers</translation>
    </message>
    <message>
        <source>卸载进度</source>
        <translation>Uninstall progress</translation>
    </message>
</context>
</TS>
