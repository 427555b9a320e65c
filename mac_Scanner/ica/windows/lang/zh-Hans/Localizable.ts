<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Localizable</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>ProgressPrefix</source>
        <translation>正在扫描：</translation>
    </message>
    <message>
        <source>ProgressSuffix</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>页：</translation>
    </message>
    <message>
        <source>ManualTips</source>
        <translation>请将纸张翻面后重新放入自动进纸器，背面的扫描将自动开始。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>SCAN_BE_DISABLE_MSG</source>
        <translation>设备已禁用扫描。请在设备的操作面板上启用扫描后重试。</translation>
    </message>
    <message>
        <source>DUPLEX_NOT_SUPPORT_600dpi_MSG</source>
        <translation>600 dpi 时不支持双面扫描。请选择较低的分辨率，或只扫描单面。</translation>
    </message>
    <message>
        <source>ADF_JAM_MSG</source>
        <translation>自动进纸器卡纸。请取出卡住的纸张后重试。</translation>
    </message>
    <message>
        <source>ADF_COVER_OPEN_MSG</source>
        <translation>自动进纸器盖板已打开。请合上后重试。</translation>
    </message>
    <message>
        <source>NON_ENGOUTH_SPACE_MSG</source>
        <translation>磁盘空间不足，无法保存扫描结果。请释放一些空间后重试。</translation>
    </message>
    <message>
        <source>The destination path specified was not found.</source>
        <translation>找不到指定的目标路径。</translation>
    </message>
    <message>
        <source>UNCONNECT</source>
        <translation>扫描仪未连接。请检查数据线或网络连接后重试。</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>自动进纸器未能进纸。请将纸张重新放入进纸器后重试。</translation>
    </message>
</context>
</TS>
