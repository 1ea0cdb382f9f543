#pragma once

#include <kelvane/kl_api.h>

/// Codes of the exceptions the kernel throws, grouped by area: 1xxx engine, 3xxx meshes,
/// 6xxx textures, 11xxx entity factory, 12xxx fonts.
inline constexpr int KL_EXCEPTION_RENDERING_CORE_MISSING = 1015;
inline constexpr int KL_EXCEPTION_TERRAIN_PIXEL_FORMAT = 3000;
inline constexpr int KL_EXCEPTION_TERRAIN_NOT_SQUARE = 3001;
inline constexpr int KL_EXCEPTION_NO_TEXTURE_DESCRIPTOR = 6001;
inline constexpr int KL_EXCEPTION_FACTORY_REGISTER_NULL_TYPE = 11000;
inline constexpr int KL_EXCEPTION_FACTORY_UNREGISTER_NULL_TYPE = 11001;
inline constexpr int KL_EXCEPTION_FACTORY_NO_CREATOR = 11002;
inline constexpr int KL_EXCEPTION_FACTORY_CREATE_NULL_TYPE = 11003;
inline constexpr int KL_EXCEPTION_FONT_REFUSED = 12000;

/// The kernel's one exception class, thrown by value and caught by value or reference, in the
/// library or in its host. It carries a code, a short message and a full message, all held in
/// the object itself, so a copy is complete and the text pointers live as long as the object.
class KL_API klException {
public:
    /// The formatted text (at most 512 characters of it) becomes the full message; the short
    /// message stays empty. A NULL `format` leaves both empty.
    klException(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    /// The short message is `message` (at most 511 characters); the full message is that text
    /// followed by " *** CODE:<code> *** FILE:<file> *** LINE:<line>", cut to 1,023 characters.
    klException(const char* message, int code, const char* file, int line);

    int getCode() const { return m_code; }
    const char* getMessage() const { return m_message; }
    const char* getFullMessage() const { return m_fullMessage; }

private:
    char m_message[512];
    int m_code;
    char m_fullMessage[1024];
};
