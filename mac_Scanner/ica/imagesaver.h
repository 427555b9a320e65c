// One saved page of a host scan as Image Capture sees it: the page file's
// path and the object record that describes it. The device object keeps one
// saver per page it saved (its ImageSavers list); the host reads the page
// through the object-info and file-data requests and deletes it with the
// 'del1' message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ica/icadevices.h"

class ImageSaver
{
public:
    // owner: the device object that saved the page (kept in the record's
    // privateData, never owned). The path is made unique (setOutputFilePath).
    ImageSaver(const std::string& path, void* owner, std::uint32_t width, std::uint32_t height);

    // Makes path unique and keeps it: a path where nothing exists is used as
    // it is; otherwise "name n.ext" (or "name n" for a name without an
    // extension) with the first free n = 1, 2, ... A file, folder or link of
    // that name counts as taken.
    void setOutputFilePath(const std::string& path);
    const std::string& filePath() const { return m_saveFilePath; }

    ICAObject icaObject() const { return m_objectInfo.icaObject; }
    void setIcaObject(ICAObject object) { m_objectInfo.icaObject = object; }
    const ScannerObjectInfo& objectInfo() const { return m_objectInfo; }

    bool isDuplexScanning() const { return m_isDuplexScanning; }
    void setIsDuplexScanning(bool on) { m_isDuplexScanning = on; }
    // The page's orientation code 1..8 (none until set).
    std::optional<int> orientation() const { return m_orientation; }
    void setOrientation(std::optional<int> code) { m_orientation = code; }

private:
    std::string m_saveFilePath;
    ScannerObjectInfo m_objectInfo{};
    bool m_isDuplexScanning = false;
    std::optional<int> m_orientation;
};

// The unique form of a path (see ImageSaver::setOutputFilePath).
std::string UniqueOutputPath(const std::string& path);
