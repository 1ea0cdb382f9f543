#include <kelvane/mesh/kl_model.h>

#include <kelvane/kernel/kl_heap_array.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_ambient_occlusion.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// No network, and none of the options that load a DTD or substitute entities: a map is data,
// and must not make the parser read other files or hosts.
constexpr int kMapParseOptions = XML_PARSE_NONET;

struct DocumentDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

struct ParserDeleter {
    void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

struct AttributeDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number part of `text` as atoi and atof find it: leading white space, one sign, then the
// longest number; `*negative` tells the sign. Returns where the digits begin, or NULL when a
// second sign follows, which atoi and atof read as no number (0).
const char* numberStart(const char* text, bool* negative)
{
    while (isSpace(*text))
        ++text;
    *negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    return *text == '-' || *text == '+' ? nullptr : text;
}

// atoi in every locale; a value beyond int saturates, as strtol does, so that it names no vertex.
int parseInt(const char* text)
{
    bool negative = false;
    const char* digits = numberStart(text, &negative);
    if (digits == nullptr)
        return 0;
    const char* end = digits + std::strlen(digits);
    long long value = 0;
    const auto [stop, error] = std::from_chars(digits, end, value);
    if (error == std::errc::result_out_of_range || value > static_cast<long long>(INT_MAX) + 1)
        return negative ? INT_MIN : INT_MAX;
    if (error != std::errc() || stop == digits)
        return 0;
    value = negative ? -value : value;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// atof in every locale: the "C" locale's decimal point, hexadecimal numbers, inf and nan.
float parseFloat(const char* text)
{
    bool negative = false;
    const char* digits = numberStart(text, &negative);
    if (digits == nullptr)
        return 0.0f;
    const char* end = digits + std::strlen(digits);
    double value = 0.0;
    std::from_chars_result result {};
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        // from_chars takes a minus sign where atof's hexadecimal digits must begin.
        result = digits[2] == '-' ? std::from_chars_result {digits + 2, std::errc::invalid_argument}
                                  : std::from_chars(digits + 2, end, value, std::chars_format::hex);
        if (result.ec == std::errc::invalid_argument)
            result = {digits + 1, std::errc()}; // "0x" alone reads as 0
    } else {
        result = std::from_chars(digits, end, value);
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small 0, as strtod does.
        const char* exponent = std::strpbrk(digits, "eEpP");
        value = exponent != nullptr && exponent[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0.0f;
    }
    return static_cast<float>(negative ? -value : value);
}

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE
        && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The attribute's text, or NULL when the element has none of that name.
std::unique_ptr<xmlChar, AttributeDeleter> attribute(xmlNode* node, const char* name)
{
    return std::unique_ptr<xmlChar, AttributeDeleter>(
        xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
}

int intAttribute(xmlNode* node, const char* name, int fallback)
{
    const auto text = attribute(node, name);
    return text != nullptr ? parseInt(reinterpret_cast<const char*>(text.get())) : fallback;
}

float floatAttribute(xmlNode* node, const char* name, float fallback)
{
    const auto text = attribute(node, name);
    return text != nullptr ? parseFloat(reinterpret_cast<const char*>(text.get())) : fallback;
}

Document readEntry(const char* fileName, int zipArchive)
{
    klByte* data = nullptr;
    int size = 0;
    klGetDataFromZIP(zipArchive, fileName, &data, &size);
    if (size <= 0) {
        KL_HEAP_FREE(data);
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klModel::load_klmdl(): unable to load the file [%s] from the zip archive.", fileName);
        return nullptr;
    }
    Document doc;
    const std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xmlNewParserCtxt());
    if (parser != nullptr)
        doc.reset(xmlCtxtReadMemory(
            parser.get(), reinterpret_cast<const char*>(data), size, nullptr, nullptr, kMapParseOptions));
    KL_HEAP_FREE(data);
    return doc;
}

// One `mesh` element: the mesh's terms made anew from its `v` elements.
void applyMeshElement(xmlNode* element, klMesh& mesh)
{
    klMeshData& data = *mesh.m_pMeshData;
    KL_HEAP_FREE(data.m_pAmbientOcclusionTerms);
    data.m_pAmbientOcclusionTerms = klHeapAllocArray<klVertexAmbientOcclusionTerm>(data.m_numVertices);
    if (data.m_pAmbientOcclusionTerms == nullptr)
        return;
    for (xmlNode* v = element->children; v != nullptr; v = v->next) {
        if (!named(v, "v"))
            continue;
        const int index = intAttribute(v, "idx", 0);
        if (index < 0 || index >= data.m_numVertices)
            continue;
        const float occlusion = floatAttribute(v, "occ", 1.0f);
        klVertexAmbientOcclusionTerm& term = data.m_pAmbientOcclusionTerms[index];
        term.m_bentNormal.set(floatAttribute(v, "bnx", 0.0f), floatAttribute(v, "bny", 1.0f),
            floatAttribute(v, "bnz", 0.0f), occlusion);
        term.m_occlusion = occlusion;
    }
    mesh._copyAmbientOcclusionTermsToVertices();
}

} // namespace

void klModel::initAmbientOcclusionTerm(int numRays, int numThreads, klMeshProgressBarData* progress)
{
    klLinkedList meshes;
    linearizeModelHierarchy(&meshes);
    klLinkedList occluders;
    occluders.copyList(&meshes);
    for (klMesh* mesh : klListItems<klMesh>(meshes))
        mesh->initAmbientOcclusionTerm(numRays, numThreads, &occluders, progress);
}

int klModel::loadAmbientOcclusionData(const char* fileName, int zipArchive)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return 0;
    // xmlReadFile rather than xmlParseFile, for the options.
    const Document doc = zipArchive > 0 ? readEntry(fileName, zipArchive)
                                        : Document(xmlReadFile(fileName, nullptr, kMapParseOptions));
    if (doc == nullptr)
        return 0;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !named(root, "model_occlusion_map"))
        return 0;
    klLinkedList list;
    linearizeModelHierarchy(&list);
    std::vector<klMesh*> meshes;
    for (klMesh* mesh : klListItems<klMesh>(list))
        meshes.push_back(mesh);
    if (meshes.empty())
        return 0;
    for (xmlNode* element = root->children; element != nullptr; element = element->next) {
        if (!named(element, "mesh"))
            continue;
        const int id = intAttribute(element, "id", 0);
        if (id < 0 || id >= static_cast<int>(meshes.size())
            || meshes[static_cast<std::size_t>(id)]->m_pMeshData == nullptr)
            continue;
        applyMeshElement(element, *meshes[static_cast<std::size_t>(id)]);
    }
    return 1;
}
