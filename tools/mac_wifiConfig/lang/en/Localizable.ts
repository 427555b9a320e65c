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
        <source>PIN码配置</source>
        <translation>PIN method</translation>
    </message>
    <message>
        <source>使用PIN码配置</source>
        <translation>Set up with a PIN</translation>
    </message>
    <message>
        <source>使用Wi-Fi按键配置</source>
        <translation>Set up with the printer's Wi-Fi button</translation>
    </message>
    <message>
        <source>使用打印机的Wi-Fi按键启动WPS</source>
        <translation>Start WPS with the printer's Wi-Fi button</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>前往设置</source>
        <translation>Open Settings</translation>
    </message>
    <message>
        <source>在打印机屏幕上启动按键配置</source>
        <translation>Start push-button setup on the printer's screen</translation>
    </message>
    <message>
        <source>在打印机菜单中启动WPS</source>
        <translation>Start WPS from the printer's menu</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>已将无线网络信息页发送给打印机</source>
        <translation>The wireless network information page was sent to the printer.</translation>
    </message>
    <message>
        <source>打印无线网络信息页</source>
        <translation>Print Wi-Fi information page</translation>
    </message>
    <message>
        <source>打印端口被占用，无法打印无线网络信息页。</source>
        <translation>The printer is busy; the wireless network information page cannot be printed now.</translation>
    </message>
    <message>
        <source>打印端口被占用，无法配置打印机</source>
        <translation>The printer is busy (printing or scanning); it cannot be set up now.</translation>
    </message>
    <message>
        <source>按键配置（PBC）</source>
        <translation>Push button (PBC)</translation>
    </message>
    <message>
        <source>显示密码</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>未发现打印机</source>
        <translation>No printer found</translation>
    </message>
    <message>
        <source>欢迎使用Wi-Fi配置工具</source>
        <translation>Welcome to Wi-Fi Setup</translation>
    </message>
    <message>
        <source>网络名称</source>
        <translation>Network name</translation>
    </message>
    <message>
        <source>请用USB线连接打印机并打开打印机电源，然后返回上一步重试。</source>
        <translation>Connect the printer with a USB cable and switch it on, then go back and try again.</translation>
    </message>
    <message>
        <source>请选择为打印机配置无线网络的方式。</source>
        <translation>Choose how to put the printer on a wireless network.</translation>
    </message>
    <message>
        <source>选择启动WPS的方式</source>
        <translation>Choose how to start WPS</translation>
    </message>
    <message>
        <source>选择打印机上使用的WPS方式</source>
        <translation>Choose the WPS method used at the printer</translation>
    </message>
    <message>
        <source>通过USB连接配置（推荐）</source>
        <translation>Over the USB connection (recommended)</translation>
    </message>
    <message>
        <source>通过WPS配置</source>
        <translation>With WPS</translation>
    </message>
    <message>
        <source>请选择打印机要连接的无线网络</source>
        <translation>Choose the wireless network for the printer</translation>
    </message>
    <message>
        <source>请输入打印机要连接的无线网络</source>
        <translation>Enter the wireless network for the printer</translation>
    </message>
    <message>
        <source>电脑的Wi-Fi未开启，请手动输入网络名称和密码。</source>
        <translation>This computer's Wi-Fi is off: type the network name and password.</translation>
    </message>
    <message>
        <source>请打开定位服务，步骤：系统设置-&gt;隐私与安全性-&gt;隐私-&gt;定位服务。</source>
        <translation>Please allow location services for this tool in the system settings.</translation>
    </message>
    <message>
        <source>1. 按住打印机的Wi-Fi按键约3秒，直到Wi-Fi指示灯闪烁。
2. 在2分钟内按下无线路由器的WPS按键。
3. 打印机连接成功后，Wi-Fi指示灯常亮。</source>
        <translation>1. Hold the printer's Wi-Fi button for about 3 seconds, until the Wi-Fi light blinks.
2. Within 2 minutes, press the WPS button of the wireless router.
3. When the printer has joined, the Wi-Fi light stays on.</translation>
    </message>
    <message>
        <source>1. 在打印机菜单中选择“网络设置”-&gt;“WPS”-&gt;“按键配置”。
2. 在2分钟内按下无线路由器的WPS按键。
3. 等待打印机屏幕显示连接结果。</source>
        <translation>1. In the printer's menu choose "Network" &gt; "WPS" &gt; "Push button".
2. Within 2 minutes, press the WPS button of the wireless router.
3. Wait for the printer's screen to show the result.</translation>
    </message>
    <message>
        <source>1. 在打印机菜单中选择“网络设置”-&gt;“WPS”-&gt;“PIN码配置”，打印机屏幕显示PIN码。
2. 在无线路由器的管理页面中输入该PIN码。
3. 等待打印机屏幕显示连接结果。</source>
        <translation>1. In the printer's menu choose "Network" &gt; "WPS" &gt; "PIN"; the printer's screen shows a PIN.
2. Enter that PIN on the wireless router's settings page.
3. Wait for the printer's screen to show the result.</translation>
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
    <message>
        <source>打印机的网络地址：%Text%</source>
        <translation>The printer's network address: %Text%</translation>
    </message>
    <message>
        <source>无法打开添加打印机的程序，请在系统设置中手动添加打印机。</source>
        <translation>The printer settings could not be opened. Add the printer in the system settings.</translation>
    </message>
    <message>
        <source>无线网络</source>
        <translation>Wireless networks</translation>
    </message>
    <message>
        <source>正在搜索无线网络</source>
        <translation>Searching for wireless networks</translation>
    </message>
    <message>
        <source>配置进度</source>
        <translation>Setup progress</translation>
    </message>
</context>
</TS>
