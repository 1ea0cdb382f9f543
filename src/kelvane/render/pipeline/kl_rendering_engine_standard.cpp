/*
 * Manages one heap record of rendering state per linked scene, in a list the engine owns.
 * linkScene finds or creates the record, getSceneRenderingLists looks it up by scene address, and
 * unlinkScene or shutdown frees it. m_pCurrentRecord borrows a record from that list, so the code
 * that deletes the record also clears the pointer.
 */
#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>

#include <kelvane/kernel/kl_tracked.h>

klRenderingEngineStandard::klRenderingEngineStandard()
{
    setName("klRenderingEngineStandard");
    setRenderingEngineType(KL_RENDERING_ENGINE_STANDARD);
}

klRenderingEngineStandard::~klRenderingEngineStandard()
{
    klRenderingEngineStandard::shutdown();
    // An engine never started (one of the host's) still owns the records it made.
    freeRecords();
}

void klRenderingEngineStandard::freeRecords()
{
    for (klSceneRenderingLists* record : klListItems<klSceneRenderingLists>(m_records))
        KL_TRACKED_DELETE(record);
    m_records.eraseList();
    m_pCurrentRecord = nullptr;
}

void klRenderingEngineStandard::shutdown()
{
    if (m_started != 1)
        return;
    freeRecords();
    klRenderingEngineBasic::shutdown();
}

klSceneRenderingLists* klRenderingEngineStandard::getSceneRenderingLists(const klScene* scene) const
{
    return klFindListItem<klSceneRenderingLists>(
        m_records, [scene](const klSceneRenderingLists* record) { return record->m_pScene == scene; });
}

void klRenderingEngineStandard::linkScene(klScene* scene)
{
    m_pCurrentScene = scene;
    if (getSceneRenderingLists(scene) != nullptr)
        return;
    klSceneRenderingLists* record = KL_TRACKED_NEW(klSceneRenderingLists);
    if (record == nullptr)
        return;
    record->m_pScene = scene;
    // A record that could not be listed would have no owner, so it is deleted here; the scene
    // stays current without a record.
    if (m_records.addNode(record) == -1)
        KL_TRACKED_DELETE(record);
}

void klRenderingEngineStandard::unlinkScene(klScene* scene)
{
    _forgetScene(scene);
    for (m_records.setIterator(0); m_records.getIterator() != nullptr; m_records.incIterator()) {
        auto* record = static_cast<klSceneRenderingLists*>(m_records.getIteratorData());
        if (record->m_pScene != scene)
            continue;
        // Unlinked before deletion so that the list never holds a freed record; the return below
        // leaves the loop before the iterator is advanced again.
        m_records.eraseIteratorNode();
        if (m_pCurrentRecord == record)
            m_pCurrentRecord = nullptr;
        KL_TRACKED_DELETE(record);
        return;
    }
}
