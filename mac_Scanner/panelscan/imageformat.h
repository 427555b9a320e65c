// One entry of the page list handed to an image or package writer.
#pragma once

#include <string>

// type: 0 JPEG, 1 TIFF, 2 BMP, 3 PNG (the kind of file at path).
struct ImageFormat_struct
{
    std::string path; // full path of the page's image file
    int type = 0;
    int width = 0;      // pixels
    int height = 0;     // pixels
    int resolution = 0; // dots per inch
};
