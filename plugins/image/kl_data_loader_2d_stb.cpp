/*
 * Loads and saves images for the engine, leaving the formats themselves to klDecodeImage and
 * klEncodeImageFile. A load from a file first reads all of it into memory, then takes the same
 * decoding path as a load from memory. The helpers and the encoder report failure as a text, empty
 * on success, which the public methods turn into a log line and a result of 0. No method keeps
 * anything from one call for the next.
 */
#include "kl_data_loader_2d_stb.h"

#include "kl_image_decoder.h"
#include "kl_image_encoder.h"
#include "kl_image_limits.h"

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void logFailure(int level, const char* operation, const char* fileName, const std::string& why)
{
    // A null name selects the form without a file. Names and reasons are passed as arguments,
    // never as the format, so a '%' in them is printed as it stands.
    if (fileName == nullptr)
        klTraceManager::getInstance()->writeTrace(
            level, KL_TRACE_TO_FILE, "klDataLoader2dStb::%s(): %s.", operation, why.c_str());
    else
        klTraceManager::getInstance()->writeTrace(
            level, KL_TRACE_TO_FILE, "klDataLoader2dStb::%s(): [%s] %s.", operation, fileName, why.c_str());
}

// Bytes of some other format are left to the other loaders without alarm.
int levelOf(klImageFault fault)
{
    // Empty input counts as NOT_AN_IMAGE too, so an empty file is logged at debug level only.
    return fault == klImageFault::NOT_AN_IMAGE ? KL_TRACE_DEBUG : KL_TRACE_WARNING;
}

// Both '/' and '\' separate folders in the kernel's paths.
std::string nativePath(const char* fileName)
{
    // Works on a copy, so failures are logged with the name as the caller wrote it. `fileName`
    // must not be null; the callers check that first.
    std::string path(fileName);
    for (char& character : path)
        if (character == '\\')
            character = '/';
    return path;
}

// The whole file, or why not. A file larger than any image this loader takes is not read.
std::string readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    // Binary mode matters on Windows, where text mode would alter line ends and could stop at a
    // 0x1a byte, which the PNG signature contains.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "cannot be opened";
    unsigned char block[65536];
    std::size_t read = 0;
    std::string fault;
    while (fault.empty() && (read = std::fread(block, 1, sizeof block, file)) > 0) {
        // Tested before the block is added, so `bytes` never grows past the limit; a file of
        // exactly the limit is accepted. The fault ends the loop before another read.
        if (bytes.size() + read > KL_IMAGE_MAX_ENCODED_BYTES)
            fault = "is larger than the " + std::to_string(KL_IMAGE_MAX_ENCODED_BYTES)
                + " bytes this loader reads";
        else
            bytes.insert(bytes.end(), block, block + read);
    }
    // fread returns 0 both at the end of the file and on an error, and only ferror tells them
    // apart.
    if (fault.empty() && std::ferror(file) != 0)
        fault = "cannot be read";
    std::fclose(file);
    return fault;
}

} // namespace

klDataLoader2dStb::klDataLoader2dStb()
{
    setType(KL_PLUGIN_TYPE_DATA_LOADER_2D);
    setName("klPluginDataLoader2dStb");
    setDescription("Kelvane 2D Data Loader Plugin: PNG, JPEG, TGA and BMP images");
    char buildDate[256];
    std::snprintf(buildDate, sizeof buildDate, "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    setBuildDate(buildDate);
    setVersion(1, 0, 0);
    setAuthor("The Kelvane developers");
}

int klDataLoader2dStb::startup()
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klDataLoader2dStb::startup(): PNG, JPEG, TGA and BMP loader ready.");
    return 1;
}

int klDataLoader2dStb::shutdown()
{
    return 1;
}

int klDataLoader2dStb::loadFromMemory(klMemoryTextureDescriptor* out, const void* buffer, int size)
{
    // The size is tested while still signed: -1 cast to std::size_t would become a huge length.
    if (out == nullptr || buffer == nullptr || size < 1) {
        logFailure(KL_TRACE_WARNING, "loadFromMemory", nullptr, "no descriptor, no buffer or no bytes");
        return 0;
    }
    // Must be empty when passed on: klDecodeImage takes a text already in it as a failed check and
    // returns DAMAGED.
    std::string why;
    const klImageFault fault
        = klDecodeImage(static_cast<const unsigned char*>(buffer), static_cast<std::size_t>(size), *out, why);
    if (fault == klImageFault::NONE)
        return 1;
    logFailure(levelOf(fault), "loadFromMemory", nullptr, why);
    return 0;
}

int klDataLoader2dStb::loadFromFile(klMemoryTextureDescriptor* out, const char* fileName)
{
    if (out == nullptr || fileName == nullptr) {
        logFailure(KL_TRACE_WARNING, "loadFromFile", nullptr, "no descriptor or no file name");
        return 0;
    }
    std::vector<unsigned char> bytes;
    std::string why = readFile(nativePath(fileName), bytes);
    if (!why.empty()) {
        logFailure(KL_TRACE_WARNING, "loadFromFile", fileName, why);
        return 0;
    }
    // `why` is still empty here, as the decoder needs. An empty file gives size 0, which the
    // decoder turns down before it touches the pointer.
    const klImageFault fault = klDecodeImage(bytes.data(), bytes.size(), *out, why);
    if (fault == klImageFault::NONE)
        return 1;
    logFailure(levelOf(fault), "loadFromFile", fileName, why);
    return 0;
}

int klDataLoader2dStb::saveToFile(const klMemoryTextureDescriptor* image, const char* fileName, int)
{
    if (image == nullptr || fileName == nullptr) {
        logFailure(KL_TRACE_WARNING, "saveToFile", nullptr, "no image or no file name");
        return 0;
    }
    const std::string why = klEncodeImageFile(*image, nativePath(fileName));
    if (why.empty())
        return 1;
    logFailure(KL_TRACE_WARNING, "saveToFile", fileName, why);
    return 0;
}

// C linkage keeps the exported name unmangled, so it can be looked up as "createPlugin". Each call
// makes a new loader.
extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klDataLoader2dStb);
}
