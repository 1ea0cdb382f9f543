#pragma once

// Small model files that the model loader's tests write for themselves, and the loader itself.

#include <kelvane/engine/plugin/kl_plugin_data_loader_3d_interface.h>
#include <kelvane/engine/plugin/kl_plugin_manager.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

/// The model loader plug-in of the running engine; NULL when it was not loaded.
inline klPluginDataLoader3dInterface* modelLoader()
{
    return static_cast<klPluginDataLoader3dInterface*>(
        klPluginManager::getInstance()->getPlugin("klPluginDataLoader3dAssimp"));
}

inline void writeTextFile(const std::filesystem::path& path, const std::string& text)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// A 24-bit BMP of `width` x `height` pixels, laid out by hand; `rgb` lists the pixels bottom
/// row first.
inline void writeBmp(const std::filesystem::path& path, int width, int height,
    const std::vector<std::array<std::uint8_t, 3>>& rgb)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes * height);
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    bytes.push_back('B');
    bytes.push_back('M');
    put(54 + imageBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(imageBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto& p = rgb[static_cast<std::size_t>(y * width + x)];
            bytes.insert(bytes.end(), {p[2], p[1], p[0]});
        }
        bytes.resize(bytes.size() + static_cast<std::size_t>(rowBytes - width * 3));
    }
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// "square.obj": one object of two unit-less squares side by side in the z = 0 plane, the left
/// (x from -1 to 0) of material "red tile" and the right (0 to 1) of "textured tile", whose
/// diffuse texture is "maps/tile.bmp" (2 x 2 pixels: red, green, blue, white, bottom row first),
/// all in "square.mtl" beside it.
inline void writeSquareObj()
{
    writeTextFile("square.mtl",
        "newmtl red tile\n"
        "Ka 0.1 0.1 0.1\nKd 0.8 0.1 0.1\nKs 0.5 0.5 0.5\nNs 20\nd 1\n"
        "newmtl textured tile\n"
        "Ka 0.2 0.2 0.2\nKd 1 1 1\nKs 0 0 0\nNs 8\nd 0.5\n"
        "map_Kd maps/tile.bmp\n");
    writeTextFile("square.obj",
        "mtllib square.mtl\n"
        "o squares\n"
        "v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv 1 -1 0\nv 1 1 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "vn 0 0 1\n"
        "usemtl red tile\n"
        "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
        "usemtl textured tile\n"
        "f 2/1/1 5/2/1 6/3/1 3/4/1\n");
    writeBmp("maps/tile.bmp", 2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
}
