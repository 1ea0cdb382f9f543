// A host that links only against the installed kernel and calls into it.
#include <kelvane/kelvane.h>

#include <cmath>
#include <cstdio>

// Checks a matrix inverse, a linked list and a CRC-32 between starting and shutting down the trace
// manager, and returns 0 only if all three results are right.
int main()
{
    klTraceManager::getInstance()->_startup();
    klTraceManager::getInstance()->setMaxLogFileSize(1 << 20);

    const klMatrix4 turn = [] {
        klMatrix4 m;
        m.createRotateZMatrix(90.0f);
        return m;
    }();
    // inverse() works in place, so it runs on a copy and turn stays usable for the product.
    klMatrix4 back = turn;
    back.inverse();
    const klMatrix4 product = turn * back;
    const klMatrix4 identity;
    bool inverseOk = true;
    for (int i = 0; i < 16; ++i)
        inverseOk = inverseOk && std::fabs(product.m[i] - identity.m[i]) < 1e-5f;

    klLinkedList list;
    int values[3] = {1, 2, 3};
    for (int& value : values)
        list.addNode(&value);
    int sum = 0;
    for (int* value : klListItems<int>(list))
        sum += *value;

    // 0xCBF43926 is the standard CRC-32 check value for these nine digits.
    const bool crcOk = klCrc32::getCRC32("123456789") == 0xCBF43926u;
    klTraceManager::getInstance()->_shutdown();

    if (!inverseOk || sum != 6 || !crcOk) {
        std::puts("the installed kernel gave wrong answers");
        return 1;
    }
    return 0;
}
