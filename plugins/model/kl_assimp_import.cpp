/*
 * Fills a model with kernel meshes and materials made from an Assimp scene. The node tree is first
 * flattened into instances with world matrices, and the vertices and triangles of each are
 * counted; once the counts are accepted, buildMesh() makes one mesh per node with triangles,
 * taking materials from a shared klMaterialTable. countsOf() sizes the arrays that buildMesh()
 * fills, so both must skip the same file meshes: those with an index out of range and those
 * without triangles. The model's old children are removed last, so a refused scene leaves the
 * model unchanged.
 */
#include "kl_assimp_model.h"

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <assimp/material.h>
#include <assimp/scene.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// The texture settings that `KL_MESH_LOAD_TEXTURES_MIPMAPPED` asks for.
constexpr int kMipmapLevels = 4;
constexpr int kMipmapFilteringMode = 2;
constexpr float kMipmapAnisotropy = 8.0f;
// Memory policy of loaded textures: the pixels stay on the heap.
constexpr int kHeapPolicy = 1;

// One node of the file that holds geometry, with its matrix in the file's world.
struct klNodeInstance {
    // Borrowed from the scene, which must outlive the instance.
    const aiNode* node;
    aiMatrix4x4 world;
};

// A node comes before its children in `out`, and this order becomes the order of the meshes in the
// model. A file mesh that two nodes name is built twice, once with each node's matrix.
void collectInstances(const aiNode* node, const aiMatrix4x4& parent, std::vector<klNodeInstance>& out)
{
    const aiMatrix4x4 world = parent * node->mTransformation;
    if (node->mNumMeshes > 0)
        out.push_back({node, world});
    for (unsigned int i = 0; i < node->mNumChildren; ++i)
        collectInstances(node->mChildren[i], world, out);
}

// Only triangles are kept: Assimp leaves points and lines in their own meshes or faces.
std::int64_t triangleCount(const aiMesh& mesh)
{
    std::int64_t count = 0;
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f)
        count += mesh.mFaces[f].mNumIndices == 3 ? 1 : 0;
    return count;
}

// The kernel's matrix (column-major) of an Assimp matrix (row-major).
klMatrix4 toKernel(const aiMatrix4x4& m)
{
    // The x translation m[0][3] lands in out.m[12], where buildMesh() picks up the position.
    klMatrix4 out;
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            out.m[c * 4 + r] = m[r][c];
    return out;
}

// A node's place split into what the mesh's tripod keeps (position and orientation) and what
// its vertices take (the rest: scale and any shear).
struct klPlacement {
    // Rotation and position with a scale of 1.
    aiMatrix4x4 rigid;
    // What remains of the world matrix once `rigid` is taken out, so that rigid * vertexMatrix
    // gives the world matrix back.
    aiMatrix4x4 vertexMatrix;
    // Inverse transpose of vertexMatrix's 3 x 3 part, for normals only.
    aiMatrix3x3 normalMatrix;
};

// A node scaled by (2, 1, 1) and moved by (5, 0, 0) gives a `rigid` with just the move and a
// vertexMatrix with just the scale: the file's vertex (1, 0, 0) is stored as (2, 0, 0), and the
// tripod carries it to (7, 0, 0).
klPlacement placementOf(const aiMatrix4x4& world)
{
    aiVector3D scale;
    aiQuaternion rotation;
    aiVector3D position;
    world.Decompose(scale, rotation, position);
    klPlacement placement;
    placement.rigid = aiMatrix4x4(aiVector3D(1.0f, 1.0f, 1.0f), rotation, position);
    aiMatrix4x4 inverseRigid = placement.rigid;
    inverseRigid.Inverse();
    // Derived from the whole matrix and not from `scale`, because Decompose reports no shear,
    // which would otherwise be lost.
    placement.vertexMatrix = inverseRigid * world;
    placement.normalMatrix = aiMatrix3x3(placement.vertexMatrix);
    // Keeps normals at right angles to an unevenly scaled surface. Under scale (2, 1, 1) the
    // surface direction (1, -1, 0) becomes (2, -1, 0), and its normal (1, 1, 0) becomes (0.5, 1,
    // 0); their dot product is still 0.
    placement.normalMatrix.Inverse().Transpose();
    return placement;
}

// A zero vector has no direction and comes back as it is instead of being divided by zero, as
// happens for the face normal of a triangle collapsed to a line. The w of 0 marks a direction,
// where positions have 1.
klVector4 unitDirection(const aiVector3D& v)
{
    klVector4 out(v.x, v.y, v.z, 0.0f);
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f)
        out.set(v.x / length, v.y / length, v.z / length, 0.0f);
    return out;
}

// What one load shares between its meshes: each file material becomes a kernel material once,
// so that its textures are loaded and counted once however many meshes use it.
class klMaterialTable {
public:
    klMaterialTable(const aiScene& scene, const std::string& folder, const std::string& fileName,
        KL_MESH_LOADING_OPTION options)
        : m_scene(scene)
        , m_folder(folder)
        , m_fileName(fileName)
        , m_options(options)
    {
    }

    // The kernel material of file material `index`, made on first use; -1 when none could be made.
    int materialId(unsigned int index)
    {
        const auto known = m_ids.find(index);
        if (known != m_ids.end())
            return known->second;
        const int id = makeMaterial(index);
        // A failure is stored as well, so a material that could not be made is tried once in a
        // load and not again for each mesh that uses it.
        m_ids[index] = id;
        return id;
    }

private:
    int makeMaterial(unsigned int index)
    {
        // The index comes from the file's mesh and is tested before the array is read. On -1,
        // buildMesh() adds no material to the shader.
        if (index >= m_scene.mNumMaterials)
            return -1;
        const aiMaterial& source = *m_scene.mMaterials[index];
        aiString name;
        if (source.Get(AI_MATKEY_NAME, name) != AI_SUCCESS || name.length == 0)
            name.Set("DefaultMaterial");
        klMaterialManager* materials = klMaterialManager::getInstance();
        const int id = materials->createMaterial(name.C_Str());
        klMaterial* material = materials->getMaterial(id);
        if (material == nullptr)
            return -1;
        copyColors(source, *material);
        // Each unit is tried, even after one without a texture, because the diffuse slots may have
        // gaps, as in the scenes that klExportAssimpScene() makes.
        if ((m_options & KL_MESH_LOAD_TEXTURES) != 0)
            for (unsigned int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit)
                loadTexture(source, unit, *material);
        return id;
    }

    // Each value is set only when the file has it, so the others keep what createMaterial() gave
    // them. The test matters because `color` and `value` are reused and would still hold the
    // previous property.
    static void copyColors(const aiMaterial& source, klMaterial& material)
    {
        aiColor4D color;
        if (source.Get(AI_MATKEY_COLOR_AMBIENT, color) == AI_SUCCESS)
            material.setAmbient(color.r, color.g, color.b, color.a);
        if (source.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS)
            material.setDiffuse(color.r, color.g, color.b, color.a);
        if (source.Get(AI_MATKEY_COLOR_SPECULAR, color) == AI_SUCCESS)
            material.setSpecular(color.r, color.g, color.b, color.a);
        if (source.Get(AI_MATKEY_COLOR_EMISSIVE, color) == AI_SUCCESS)
            material.setEmissive(color.r, color.g, color.b, color.a);
        float value = 0.0f;
        if (source.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS)
            material.setShininess(value);
        if (source.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS)
            material.setOpacity(value);
    }

    int pixelFormat() const
    {
        return (m_options & KL_MESH_LOAD_TEXTURES_RGBA_FLOAT) != 0 ? KL_RGBA_FLOAT_PIXEL_FORMAT
                                                                   : KL_RGB_BYTE_PIXEL_FORMAT;
    }

    // The diffuse texture `unit` of the file material on unit `unit` of the kernel material.
    void loadTexture(const aiMaterial& source, unsigned int unit, klMaterial& material)
    {
        aiString path;
        if (source.GetTexture(aiTextureType_DIFFUSE, unit, &path) != AI_SUCCESS || path.length == 0)
            return;
        const std::string relative = klAssimpNativePath(path.C_Str());
        const int compression = (m_options & KL_MESH_LOAD_TEXTURES_HW_COMPRESSED) != 0 ? 1 : 0;
        klTextureManager* textures = klTextureManager::getInstance();
        klTexture* texture = nullptr;
        std::string fullName;
        // The lookup takes the path as the file wrote it, not the one with changed slashes, since
        // it has to match Assimp's own naming. An embedded image is then named after the model
        // file: "*0" in "car.glb" becomes "car.glb*0", which keeps it apart from the "*0" of
        // another model.
        if (const aiTexture* embedded = m_scene.GetEmbeddedTexture(path.C_Str()); embedded != nullptr) {
            // Only compressed images (a PNG or JPEG file inside the model) are taken: their
            // size is mWidth bytes, and the 2D loaders decode them.
            fullName = m_fileName + relative;
            // Assimp marks compressed data by a height of 0. Raw texels leave `texture` null and
            // so end in the warning below; the width test guards the cast to int.
            if (embedded->mHeight == 0 && embedded->mWidth <= static_cast<unsigned int>(INT_MAX))
                texture = textures->createTexture(fullName.c_str(), embedded->pcData,
                    static_cast<int>(embedded->mWidth), pixelFormat(), compression, kHeapPolicy);
        } else {
            // An absolute path is used as it is. Otherwise "tex/a.png" in folder "/models/"
            // becomes "/models/tex/a.png", so m_folder must be empty or end in a slash, as
            // klAssimpFolderOf() returns it.
            fullName = !relative.empty() && relative[0] == '/' ? relative : m_folder + relative;
            texture = textures->createTexture(fullName.c_str(), pixelFormat(), compression, kHeapPolicy);
        }
        // A texture that cannot be loaded does not stop the import: the material is left without
        // it on this unit.
        if (texture == nullptr) {
            klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
                "klDataLoader3dAssimp::load(): unable to load texture [%s] on texture unit %u",
                fullName.c_str(), unit);
            return;
        }
        material.setTextureId(texture->getTextureID(), static_cast<int>(unit));
        // Counted once for each unit set here. As the table makes a material only once, further
        // meshes that use it add nothing.
        texture->_incReferenceCounter();
        // The path as the model gives it is kept, not fullName; this is the name the export writes
        // back.
        material.setTextureMapFilename(relative.c_str(), static_cast<int>(unit));
        if ((m_options & KL_MESH_LOAD_TEXTURES_RELEASE_PIXMAPS) != 0)
            texture->destroyPixmapBuffersAfterUploadState(1);
        if ((m_options & KL_MESH_LOAD_TEXTURES_MIPMAPPED) != 0) {
            texture->setTextureMipMapsLevel(kMipmapLevels);
            texture->setTextureFilteringMode(kMipmapFilteringMode);
            texture->setTextureFilteringAnisotropicValue(kMipmapAnisotropy);
        }
    }

    // Held by reference, so the scene must outlive the table.
    const aiScene& m_scene;
    std::string m_folder;
    std::string m_fileName;
    KL_MESH_LOADING_OPTION m_options;
    std::map<unsigned int, int> m_ids;
};

// Counts of one node's meshes together, checked to fit the kernel's int counts.
struct klNodeCounts {
    // 64 bits, so that a sum past INT_MAX is seen by the check in klImportAssimpScene() instead of
    // wrapping.
    std::int64_t vertices = 0;
    std::int64_t triangles = 0;
};

klNodeCounts countsOf(const aiScene& scene, const aiNode& node)
{
    klNodeCounts counts;
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] >= scene.mNumMeshes)
            continue;
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
        const std::int64_t triangles = triangleCount(mesh);
        if (triangles == 0)
            continue;
        // A counted mesh brings all its vertices, even those its triangles do not use, so that
        // buildMesh() can shift its indices by one plain offset.
        counts.vertices += mesh.mNumVertices;
        counts.triangles += triangles;
    }
    return counts;
}

// Positions and directions end up in the space of the mesh's tripod, not in the file's world.
// Normals, tangents and texture coordinates the file lacks are left as the array's allocation made
// them, while a missing color becomes opaque white.
void copyVertex(const aiMesh& mesh, unsigned int i, const klPlacement& placement, klVertex& v)
{
    const aiVector3D position = placement.vertexMatrix * mesh.mVertices[i];
    v.position.set(position.x, position.y, position.z, 1.0f);
    if (mesh.mNormals != nullptr)
        v.normal = unitDirection(placement.normalMatrix * mesh.mNormals[i]);
    if (mesh.mTangents != nullptr && mesh.mBitangents != nullptr) {
        // Tangents lie in the surface and so follow the vertex matrix itself, not the normal
        // matrix; the 3 x 3 part leaves out the translation.
        const aiMatrix3x3 directions(placement.vertexMatrix);
        v.tangent = unitDirection(directions * mesh.mTangents[i]);
        v.binormal = unitDirection(directions * mesh.mBitangents[i]);
    }
    if (mesh.mColors[0] != nullptr) {
        const aiColor4D& c = mesh.mColors[0][i];
        v.color.set(c.r, c.g, c.b, c.a);
    } else {
        v.color.set(1.0f, 1.0f, 1.0f, 1.0f);
    }
    for (unsigned int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit)
        if (mesh.mTextureCoords[unit] != nullptr) {
            v.texCoord[unit][0] = mesh.mTextureCoords[unit][i].x;
            v.texCoord[unit][1] = mesh.mTextureCoords[unit][i].y;
        }
}

// The ^ is Assimp's cross product. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1), the
// side from which they run counterclockwise. It reads positions that are already transformed, so a
// file mesh's vertices must be copied before its faces are made.
klVector4 faceNormal(const klVertex* vertices, const klMeshFace& face)
{
    const klVector4& a = vertices[face.index[0]].position;
    const klVector4& b = vertices[face.index[1]].position;
    const klVector4& c = vertices[face.index[2]].position;
    const aiVector3D ab(b.x - a.x, b.y - a.y, b.z - a.z);
    const aiVector3D ac(c.x - a.x, c.y - a.y, c.z - a.z);
    return unitDirection(ab ^ ac);
}

// A mesh of the node's triangles, not yet in any tree.
klMesh* buildMesh(const aiScene& scene, const klNodeInstance& instance, const klNodeCounts& counts,
    klMaterialTable& materials)
{
    const aiNode& node = *instance.node;
    const klPlacement placement = placementOf(instance.world);
    // The casts lose nothing, because klImportAssimpScene() has refused counts above INT_MAX
    // before this call.
    const int numVertices = static_cast<int>(counts.vertices);
    const int numFaces = static_cast<int>(counts.triangles);

    klMesh* mesh = KL_TRACKED_NEW(klMesh);
    if (node.mName.length > 0)
        mesh->setName(node.mName.C_Str());
    klShader* shader = mesh->getShader();
    // Emptied first, so that the list starts without whatever the new mesh's shader came with.
    shader->clearMaterialsList();

    klMeshData& data = *mesh->m_pMeshData;
    data.m_numVertices = numVertices;
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, numVertices);
    data.m_numFaces = numFaces;
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, numFaces);
    data.m_pFaceNormals = KL_TRACKED_NEW_ARRAY(klVector4, numFaces);
    data.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, numFaces);

    // Where the current file mesh starts in the joint vertex array: after a mesh of 4 vertices,
    // index 2 of the next one becomes 6.
    std::uint32_t firstVertex = 0;
    // Counts the triangles kept across all file meshes, so skipped points and lines leave no holes
    // in the face arrays.
    int face = 0;
    for (unsigned int m = 0; m < node.mNumMeshes; ++m) {
        if (node.mMeshes[m] >= scene.mNumMeshes)
            continue;
        const aiMesh& source = *scene.mMeshes[node.mMeshes[m]];
        if (triangleCount(source) == 0)
            continue;
        // A nameless node takes the name of its mesh only when it has a single one; with several,
        // none is picked.
        if (node.mNumMeshes == 1 && node.mName.length == 0 && source.mName.length > 0)
            mesh->setName(source.mName.C_Str());
        const int materialId = materials.materialId(source.mMaterialIndex);
        if (materialId >= 0)
            shader->addMaterial(materialId);
        for (unsigned int i = 0; i < source.mNumVertices; ++i)
            copyVertex(source, i, placement, data.m_pVertices[firstVertex + i]);
        for (unsigned int f = 0; f < source.mNumFaces; ++f) {
            const aiFace& triangle = source.mFaces[f];
            if (triangle.mNumIndices != 3)
                continue;
            klMeshFace& out = data.m_pFaces[face];
            for (int corner = 0; corner < 3; ++corner) {
                // Assimp's validation has checked the indices; a bad one still names no vertex.
                const unsigned int index = triangle.mIndices[corner];
                out.index[corner] = index < source.mNumVertices ? firstVertex + index : firstVertex;
            }
            data.m_pFaceNormals[face] = faceNormal(data.m_pVertices, out);
            data.m_pFaceAttributsList[face].materialId = materialId >= 0 ? materialId : 0;
            ++face;
        }
        firstVertex += source.mNumVertices;
    }

    // Position and orientation in the model; the rest of the node's matrix is in the vertices.
    const klMatrix4 rigid = toKernel(placement.rigid);
    klTripod* tripod = mesh->getTripod();
    // Elements 12 to 14 are the fourth column of the column-major matrix, its translation.
    tripod->setRelativePosition(rigid.m[12], rigid.m[13], rigid.m[14]);
    tripod->setRelativeOrientation(&rigid);

    // The normals and tangents are the file's (or Assimp's): they are not recomputed.
    mesh->_setNormalsUpdateState(0);
    mesh->_setTangentSpaceUpdateState(0);
    mesh->_setUseShaderMaterialsState(1);
    mesh->setNeedPreprocessingState(1);
    mesh->setComputeBoundingVolumeState(1);
    return mesh;
}

} // namespace

// Turns "tex\a.png" into "tex/a.png" and changes nothing else. `fileName` must not be null, since
// a std::string is built from it directly.
std::string klAssimpNativePath(const char* fileName)
{
    std::string path(fileName);
    for (char& character : path)
        if (character == '\\')
            character = '/';
    return path;
}

// The slash is kept so that a file name can be appended as it is: "models/car.obj" gives
// "models/", and "car.obj" gives an empty string. Backslashes do not count as separators here, so
// such a path has to go through klAssimpNativePath() first.
std::string klAssimpFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool klImportAssimpScene(const aiScene& scene, const std::string& folder, const std::string& fileName,
    KL_MESH_LOADING_OPTION options, klModel& model, std::string& why)
{
    std::vector<klNodeInstance> instances;
    // A scene without a root yields no instances and is refused below as holding no triangle.
    if (scene.mRootNode != nullptr)
        collectInstances(scene.mRootNode, aiMatrix4x4(), instances);

    // Every count is checked before anything is made.
    std::vector<klNodeCounts> counts;
    std::int64_t triangles = 0;
    for (const klNodeInstance& instance : instances) {
        // Nodes without triangles get an entry too, so counts[i] and instances[i] stay paired in
        // the loop that builds the meshes.
        counts.push_back(countsOf(scene, *instance.node));
        // The limit holds for each node, since each becomes a mesh of its own; the total over all
        // nodes may exceed INT_MAX.
        if (counts.back().vertices > INT_MAX || counts.back().triangles > INT_MAX) {
            why = "has a mesh of more vertices or faces than a mesh can hold";
            return false;
        }
        triangles += counts.back().triangles;
    }
    if (triangles == 0) {
        why = "holds no triangle";
        return false;
    }

    klMaterialTable materials(scene, folder, fileName, options);
    std::vector<klMesh*> meshes;
    for (std::size_t i = 0; i < instances.size(); ++i)
        if (counts[i].triangles > 0)
            meshes.push_back(buildMesh(scene, instances[i], counts[i], materials));

    // Must come before the new meshes are added, or it would destroy them with the old children.
    model.destroyAllChildren();
    for (klMesh* mesh : meshes)
        model.addChild(mesh);
    model.setComputeBoundingVolumeState(1);
    return true;
}
