/*
 * Builds an Assimp scene from the meshes in a model's tree. Each mesh with usable faces becomes
 * one node directly under the root that holds its whole placement relative to the model, and its
 * faces are split by material because an Assimp mesh has just one. klSceneWriter gathers nodes,
 * meshes and materials in vectors while addMesh() is called, and finish() hands them to the scene.
 * Until then the scene does not own these pieces, so klExportAssimpScene() calls finish() even
 * when there is nothing to write.
 */
#include "kl_assimp_model.h"

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>

#include <assimp/material.h>
#include <assimp/scene.h>

#include <map>
#include <vector>

namespace {

// Faces of one mesh that share a material become one Assimp mesh.
struct klFaceGroup {
    // A kernel material id, or -1 when the mesh has neither a per-face list nor a first material.
    int materialId;
    // Positions in the mesh's m_pFaces, in ascending order.
    std::vector<int> faces;
};

// The lambda captures nothing, so the vector reaches it through the `user` pointer; the cast to
// klMesh relies on the type test before it.
std::vector<klMesh*> meshesOf(klModel& model)
{
    std::vector<klMesh*> meshes;
    model.walkThroughChildrenTree(
        [](klObject* object, void* user) {
            if (object->_isTypeOf(KL_OBJECT_MESH) == 1)
                static_cast<std::vector<klMesh*>*>(user)->push_back(static_cast<klMesh*>(object));
        },
        &meshes);
    return meshes;
}

// The mesh's place in the model: the relative matrices of every node between them.
aiMatrix4x4 placeInModel(klModel& model, klObject* mesh)
{
    klMatrix4 matrix;
    // Climbs from the mesh to the model, putting each parent's matrix to the left of the product
    // so far. A mesh M under a node G gives G * M; the loop stops at the model, so the model's own
    // matrix stays out.
    for (klObject* node = mesh; node != nullptr && node != &model; node = node->getParent())
        matrix = *node->getTripod()->getRelativeTransform() * matrix;
    aiMatrix4x4 out;
    // klMatrix4 stores column after column, while aiMatrix4x4 is indexed by row and then column.
    // The x translation, at row 0 and column 3, is therefore read from m[12].
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            out[r][c] = matrix.m[c * 4 + r];
    return out;
}

// Groups come in the order in which their materials first appear, and faces keep their order
// within a group. Faces with materials 5, 2, 5 give a first group for 5 with faces 0 and 2, then
// one for 2 with face 1.
std::vector<klFaceGroup> groupFaces(const klMesh& mesh)
{
    const klMeshData& data = *mesh.m_pMeshData;
    // Used when the mesh has no per-face list: its faces then all go by the shader's first
    // material and form a single group.
    const klMaterial* first = mesh.getShader() != nullptr ? mesh.getShader()->getMaterialByIndex(0) : nullptr;
    const int fallback = first != nullptr ? first->getMaterialId() : -1;
    std::vector<klFaceGroup> groups;
    std::map<int, std::size_t> byMaterial;
    for (int f = 0; f < data.m_numFaces; ++f) {
        // makeMesh() reads vertices by a face's indices without testing them, so a face that fails
        // this test must not reach a group.
        if (mesh._isFaceInRange(data.m_pFaces[f]) != 1)
            continue;
        const int id
            = data.m_pFaceAttributsList != nullptr ? data.m_pFaceAttributsList[f].materialId : fallback;
        // A new id is given the slot just past the last group, which the push_back then fills; a
        // known id keeps the slot it has.
        const auto [slot, added] = byMaterial.try_emplace(id, groups.size());
        if (added)
            groups.push_back({id, {}});
        groups[slot->second].faces.push_back(f);
    }
    return groups;
}

// Collects the parts of one scene. The vectors hold raw pointers that nothing here deletes;
// ownership passes to the aiScene in finish(), and its destructor frees them. Mesh and material
// indices are positions in these vectors and stay valid because finish() copies the vectors in
// order.
class klSceneWriter {
public:
    klSceneWriter()
        : m_scene(new aiScene)
    {
        m_scene->mRootNode = new aiNode("model");
    }

    void addMesh(klModel& model, klMesh& mesh)
    {
        const std::vector<klFaceGroup> groups = groupFaces(mesh);
        // No node is made for a mesh without usable faces, so empty() stays true until some mesh
        // brings one.
        if (groups.empty())
            return;
        auto* node = new aiNode(mesh.getName());
        node->mTransformation = placeInModel(model, &mesh);
        node->mParent = m_scene->mRootNode;
        node->mNumMeshes = static_cast<unsigned int>(groups.size());
        node->mMeshes = new unsigned int[groups.size()];
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // Taken before the push, so it is the place the new mesh will have in the scene's
            // mMeshes.
            node->mMeshes[g] = static_cast<unsigned int>(m_meshes.size());
            m_meshes.push_back(makeMesh(mesh, groups[g]));
        }
        m_nodes.push_back(node);
    }

    // The arrays are made with new[] because aiScene frees them with delete[]. Moving m_scene out
    // leaves it null, so neither addMesh() nor a second finish() may follow.
    std::unique_ptr<aiScene> finish()
    {
        aiNode* root = m_scene->mRootNode;
        // addChildren copies the pointers into an array of the node's own, so m_nodes may go away
        // with the writer.
        root->addChildren(static_cast<unsigned int>(m_nodes.size()), m_nodes.data());
        m_scene->mNumMeshes = static_cast<unsigned int>(m_meshes.size());
        m_scene->mMeshes = new aiMesh*[m_meshes.size()];
        std::copy(m_meshes.begin(), m_meshes.end(), m_scene->mMeshes);
        m_scene->mNumMaterials = static_cast<unsigned int>(m_materials.size());
        m_scene->mMaterials = new aiMaterial*[m_materials.size()];
        std::copy(m_materials.begin(), m_materials.end(), m_scene->mMaterials);
        return std::move(m_scene);
    }

    bool empty() const { return m_meshes.empty(); }

private:
    // Copies one group into a mesh with its own vertices, numbered from 0. Triangles (10, 11, 12)
    // and (12, 11, 40) make `used` 10, 11, 12, 40 and come out as (0, 1, 2) and (2, 1, 3). A
    // vertex that two groups share is copied into both meshes.
    aiMesh* makeMesh(const klMesh& mesh, const klFaceGroup& group)
    {
        const klMeshData& data = *mesh.m_pMeshData;
        // Only the vertices the group's faces use, in first use order.
        std::map<std::uint32_t, unsigned int> newIndex;
        std::vector<std::uint32_t> used;
        for (const int f : group.faces)
            for (const std::uint32_t index : data.m_pFaces[f].index)
                if (newIndex.try_emplace(index, static_cast<unsigned int>(used.size())).second)
                    used.push_back(index);

        const klMaterial* material = klMaterialManager::getInstance()->getMaterial(group.materialId);
        auto* out = new aiMesh;
        out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        out->mMaterialIndex = materialIndex(material);
        out->mNumVertices = static_cast<unsigned int>(used.size());
        out->mVertices = new aiVector3D[used.size()];
        out->mNormals = new aiVector3D[used.size()];
        out->mColors[0] = new aiColor4D[used.size()];
        const int units = coordinateUnits(material);
        for (int unit = 0; unit < units; ++unit) {
            out->mTextureCoords[unit] = new aiVector3D[used.size()];
            out->mNumUVComponents[unit] = 2;
        }
        for (std::size_t i = 0; i < used.size(); ++i) {
            const klVertex& v = data.m_pVertices[used[i]];
            out->mVertices[i] = aiVector3D(v.position.x, v.position.y, v.position.z);
            out->mNormals[i] = aiVector3D(v.normal.x, v.normal.y, v.normal.z);
            out->mColors[0][i] = aiColor4D(v.color.r, v.color.g, v.color.b, v.color.a);
            for (int unit = 0; unit < units; ++unit)
                out->mTextureCoords[unit][i] = aiVector3D(v.texCoord[unit][0], v.texCoord[unit][1], 0.0f);
        }
        out->mNumFaces = static_cast<unsigned int>(group.faces.size());
        out->mFaces = new aiFace[group.faces.size()];
        for (std::size_t f = 0; f < group.faces.size(); ++f) {
            aiFace& face = out->mFaces[f];
            face.mNumIndices = 3;
            face.mIndices = new unsigned int[3];
            // The corner order is kept, and with it the winding. Each index was entered in
            // newIndex above, so the lookup adds no entry.
            for (int corner = 0; corner < 3; ++corner)
                face.mIndices[corner] = newIndex[data.m_pFaces[group.faces[f]].index[corner]];
        }
        return out;
    }

    // Unit 0 always, and every unit up to the last one the material has a texture on.
    static int coordinateUnits(const klMaterial* material)
    {
        // A texture on unit 3 alone gives 4, so sets 1 and 2 are written as well and the set
        // numbers keep matching the kernel's unit numbers.
        int units = 1;
        for (int unit = 1; material != nullptr && unit < KL_VERTEX_TEXTURE_UNITS; ++unit)
            if (const char* file = material->getTextureMapFilename(unit); file != nullptr && file[0] != '\0')
                units = unit + 1;
        return units;
    }

    // The Assimp material of a kernel material, made once; NULL (a face whose material the
    // manager no longer holds) gets a plain default one.
    unsigned int materialIndex(const klMaterial* material)
    {
        // NULL is filed under -1, so however many groups come without a material, they share one
        // default.
        const int id = material != nullptr ? material->getMaterialId() : -1;
        const auto [slot, added]
            = m_materialIndex.try_emplace(id, static_cast<unsigned int>(m_materials.size()));
        if (added)
            m_materials.push_back(makeMaterial(material));
        return slot->second;
    }

    static aiMaterial* makeMaterial(const klMaterial* material)
    {
        auto* out = new aiMaterial;
        const aiString name(material != nullptr ? material->getName() : "DefaultMaterial");
        out->AddProperty(&name, AI_MATKEY_NAME);
        if (material == nullptr)
            return out;
        auto* m = const_cast<klMaterial*>(material);
        // AddProperty copies the values it is given, so the locals below need not outlive this
        // function.
        const auto color = [](const float* c) { return aiColor4D(c[0], c[1], c[2], c[3]); };
        const aiColor4D ambient = color(m->getAmbientVector());
        const aiColor4D diffuse = color(m->getDiffuseVector());
        const aiColor4D specular = color(m->getSpecularVector());
        const aiColor4D emissive = color(m->getEmissiveVector());
        out->AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
        out->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        out->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
        out->AddProperty(&emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
        const float shininess = material->getShininess();
        const float opacity = material->getOpacity();
        out->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
        out->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
        // The slot number is the unit number, so units without a file leave gaps. The import looks
        // up each unit by its own number and puts the texture back where it was.
        for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit)
            if (const char* file = material->getTextureMapFilename(unit);
                file != nullptr && file[0] != '\0') {
                const aiString path(file);
                out->AddProperty(&path, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, unit));
            }
        return out;
    }

    std::unique_ptr<aiScene> m_scene;
    std::vector<aiNode*> m_nodes;
    std::vector<aiMesh*> m_meshes;
    std::vector<aiMaterial*> m_materials;
    // Kernel material id to position in m_materials.
    std::map<int, unsigned int> m_materialIndex;
};

} // namespace

std::unique_ptr<aiScene> klExportAssimpScene(klModel& model, std::string& why)
{
    klSceneWriter writer;
    // groupFaces() and makeMesh() follow these three pointers without a test, so meshes that lack
    // data are passed over here.
    for (klMesh* mesh : meshesOf(model))
        if (mesh->m_pMeshData != nullptr && mesh->m_pMeshData->m_pFaces != nullptr
            && mesh->m_pMeshData->m_pVertices != nullptr)
            writer.addMesh(model, *mesh);
    if (writer.empty()) {
        why = "has no face to write";
        // The writer's pieces are in its scene, which goes with it.
        writer.finish();
        return nullptr;
    }
    return writer.finish();
}
