#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

/// The record in which a plug-in describes one of its parameters to a host: a name, a type
/// code of the plug-in's own choosing, a description, and one slot per kind of value. Which slot
/// holds the parameter's value is for the plug-in to say; the kernel never reads them.
///
/// The value size is 4 after `setValue`, `setValueFloat` or `setValueInt`, and the length of
/// the string after `setValueString`; the bool and vector setters leave it as it was.
class KL_API klPluginParam {
public:
    /// Takes the next process-wide id; index -1, everything else empty or zero.
    klPluginParam();
    /// Releases the string value.
    virtual ~klPluginParam();
    klPluginParam(const klPluginParam&) = delete;
    klPluginParam& operator=(const klPluginParam&) = delete;

    /// Bounded copies: at most 63 and 255 characters. NULL empties the field.
    void setName(const char* name);
    const char* getName() const { return m_name; }
    void setDescription(const char* description);
    const char* getDescription() const { return m_description; }

    void setType(int type) { m_type = type; }
    int getType() const { return m_type; }
    void setIndex(int index) { m_index = index; }
    int getIndex() const { return m_index; }
    int getId() const { return m_id; }
    int getValueSize() const { return m_valueSize; }

    /// The pointer is stored, not what it points to.
    void setValue(void* value);
    void* getValue() const { return m_value; }
    void setValueFloat(float value);
    float getValueFloat() const { return m_valueFloat; }
    void setValueInt(int value);
    int getValueInt() const { return m_valueInt; }
    void setValueBool(int value) { m_valueBool = value; }
    int getValueBool() const { return m_valueBool; }

    /// Keeps a copy of a non-empty `value` in place of the previous string. NULL or "" keeps the
    /// previous string; the value size becomes the length of `value` (0 for NULL or ""). When
    /// the string is too long for a size or no memory is left for the copy, nothing changes.
    void setValueString(const char* value);
    /// The parameter's own copy, or NULL when no non-empty string was ever set.
    const char* getValueString() const { return m_valueString; }

    void setValueVector4(klVector4 value) { m_valueVector4 = value; }
    klVector4 getValueVector4() const { return m_valueVector4; }

private:
    int m_id;
    int m_valueSize = 0;
    int m_index = -1;
    char m_name[64] = {};
    int m_type = 0;
    char m_description[256] = {};
    void* m_value = nullptr;
    float m_valueFloat = 0.0f;
    int m_valueInt = 0;
    char* m_valueString = nullptr;
    int m_valueBool = 0;
    klVector4 m_valueVector4 = klVector4::ZERO;
};
