<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>添加打印机</source>
        <translation>Add this printer to the computer</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>恭喜，您完成了无线网络配置！</source>
        <translation>Congratulations, the printer's wireless network is set up!</translation>
    </message>
    <message>
        <source>打印机配置失败，当前打印机网络未开启，无法进行配网。</source>
        <translation>Setup failed: the printer's network is switched off, so it cannot join a wireless network.</translation>
    </message>
    <message>
        <source>配网失败</source>
        <translation>Wireless network setup failed.</translation>
    </message>
    <message>
        <source>打印机配置失败，当前打印机Wi-Fi模块未装配，无法进行配网。</source>
        <translation>Setup failed: this printer has no Wi-Fi module fitted.</translation>
    </message>
    <message>
        <source>Wi-Fi故障，打印机配置失败。</source>
        <translation>Wi-Fi fault: the printer could not be set up.</translation>
    </message>
    <message>
        <source>打印机配置失败，系统升级过程中，不允许配置网络。</source>
        <translation>Setup failed: the printer is updating its firmware and cannot change its network now.</translation>
    </message>
    <message>
        <source>打印机未接受无线网络设置，请检查网络名称和密码后重试。</source>
        <translation>The printer did not accept the wireless settings. Check the network name and password and try again.</translation>
    </message>
    <message>
        <source>上一步</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>打印机是否已成功连接无线网络？</source>
        <translation>Has the printer joined the wireless network?</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>No, the connection failed</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Yes, the printer is connected</translation>
    </message>
    <message>
        <source>正在为打印机配置无线网络，请稍候…</source>
        <translation>Setting up the printer's wireless network, please wait…</translation>
    </message>
    <message>
        <source>配置过程中请勿断开打印机的USB连接。</source>
        <translation>Keep the printer's USB cable connected while the settings are sent.</translation>
    </message>
    <message>
        <source>密码过长：打印机最多接受31个字节（UTF-8）的密码。</source>
        <translation>The password is too long: the printer takes passwords of at most 31 bytes (UTF-8).</translation>
    </message>
    <message>
        <source>Wi-Fi配置工具</source>
        <translation>Wi-Fi Setup</translation>
    </message>
    <message>
        <source>温馨提示：</source>
        <translation>Tip:</translation>
    </message>
    <message>
        <source>是否退出Wi-Fi配置工具?</source>
        <translation>Quit Wi-Fi Setup?</translation>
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
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>WEP</source>
        <translation>WEP</translation>
    </message>
    <message>
        <source>WPA-Personal</source>
        <translation>WPA-Personal</translation>
    </message>
    <message>
        <source>WPA-Enterprise</source>
        <translation>WPA-Enterprise</translation>
    </message>
    <message>
        <source>WPA/WPA2-Personal</source>
        <translation>WPA/WPA2-Personal</translation>
    </message>
    <message>
        <source>WPA/WPA2-Enterprise</source>
        <translation>WPA/WPA2-Enterprise</translation>
    </message>
    <message>
        <source>WPA2-Personal</source>
        <translation>WPA2-Personal</translation>
    </message>
    <message>
        <source>WPA2-Enterprise</source>
        <translation>WPA2-Enterprise</translation>
    </message>
    <message>
        <source>WPA2/WPA3-Personal</source>
        <translation>WPA2/WPA3-Personal</translation>
    </message>
    <message>
        <source>WPA2/WPA3-Enterprise</source>
        <translation>WPA2/WPA3-Enterprise</translation>
    </message>
    <message>
        <source>WPA3-Personal</source>
        <translation>WPA3-Personal</translation>
    </message>
    <message>
        <source>WPA3-Enterprise</source>
        <translation>WPA3-Enterprise</translation>
    </message>
    <message>
        <source>OWE</source>
        <translation>OWE</translation>
    </message>
</context>
</TS>
