/*
 * Checks klMatrix4 from storage order and products up to projections and cameras, mostly against
 * results worked out apart from it: the reference product and inverse below, Rodrigues' formula,
 * or points whose image is known. Many tests lean on the same three rules: a matrix is
 * column-major, operator* applies the right-hand factor first, and matrix times vector divides by
 * the produced w. The two tests that read the log start the trace manager first and then compare
 * the whole file, so an extra message in it would fail them.
 */
#include "math/math_test_support.h"

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_matrix4.h>

#include <support/file_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

using mathtest::at;
using mathtest::isIdentity;
using mathtest::matrixNear;
using mathtest::vectorNear;

namespace {

using Matrix = double[16];

// Textbook product and Gauss-Jordan inverse in double, row r, column c at c * 4 + r.
void naiveProduct(const klMatrix4& a, const klMatrix4& b, Matrix& out)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            // The cast has to sit on a factor: a product of two floats would be rounded before it
            // reached the sum.
            for (int k = 0; k < 4; ++k)
                sum += double(at(a, r, k)) * at(b, k, c);
            out[c * 4 + r] = sum;
        }
    }
}

// Returns false and leaves out unwritten when a column has no pivot of at least 1e-12, so a caller
// must test the result before using out.
bool naiveInverse(const klMatrix4& a, Matrix& out)
{
    // The left half starts as a and is reduced to the identity; the same row steps turn the right
    // half from the identity into the inverse.
    double w[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            w[r][c] = at(a, r, c);
            w[r][c + 4] = r == c;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Taking the largest remaining entry as pivot limits the growth of rounding errors and
        // gets past a zero on the diagonal when a lower row can serve.
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(w[r][col]) > std::fabs(w[pivot][col]))
                pivot = r;
        }
        if (std::fabs(w[pivot][col]) < 1e-12)
            return false;
        // w[col] and w[pivot] are arrays, so this exchanges whole rows; when pivot equals col it
        // changes nothing.
        std::swap(w[col], w[pivot]);
        const double p = w[col][col];
        for (double& e : w[col])
            e /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            // f has to be a copy, because the loop below clears w[r][col] on its way and the later
            // columns still need the old value. p above is copied for the same reason.
            const double f = w[r][col];
            for (int c = 0; c < 8; ++c)
                w[r][c] -= f * w[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = w[r][c + 4];
    }
    return true;
}

klVector4 transformPoint(const klMatrix4& m, const klVector4& p)
{
    return m * p;
}

} // namespace

TEST(Matrix4, ConstructionStorageOrderAndComparison)
{
    EXPECT_TRUE(isIdentity(klMatrix4(), 0));
    const klMatrix4 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], i);
    EXPECT_EQ(at(m, 1, 3), 13); // column-major: row 1, column 3
    const klMatrix4 copy(&m);
    EXPECT_TRUE(copy == m);
    klMatrix4 other;
    other.set(&m);
    // Only the last element differs, so the comparison has to read all sixteen to notice.
    other.m[15] = 15.5f;
    EXPECT_TRUE(other != m);
    other.zero();
    for (float e : other.m)
        EXPECT_EQ(e, 0);
    other.identity();
    EXPECT_TRUE(other == klMatrix4());
}

TEST(Matrix4, ProductsMatchTheNaiveProductInEachOrder)
{
    mathtest::Random random(1);
    for (int round = 0; round < 50; ++round) {
        const klMatrix4 a = random.matrix(3), b = random.matrix(3);
        Matrix ab, ba;
        naiveProduct(a, b, ab);
        naiveProduct(b, a, ba);
        // The operand order depends on the form, not just on the name: preMultiply(b) in place
        // gives a * b, while preMultiply(b, out) gives b * a, and the postMultiply pair is the
        // other way round. Swapping one form for the other in calling code therefore changes the
        // result.
        const struct {
            const char* form;
            std::function<klMatrix4()> run;
            const Matrix& expected;
        } cases[] = {
            {"operator*", [&] { return a * b; }, ab},
            {"operator*=",
                [&] {
                    klMatrix4 r(a);
                    r *= b;
                    return r;
                },
                ab},
            {"preMultiply(b)",
                [&] {
                    klMatrix4 r(a);
                    r.preMultiply(&b);
                    return r;
                },
                ab},
            {"preMultiply(b, out)",
                [&] {
                    klMatrix4 r;
                    a.preMultiply(&b, &r);
                    return r;
                },
                ba},
            {"postMultiply(b)",
                [&] {
                    klMatrix4 r(a);
                    r.postMultiply(&b);
                    return r;
                },
                ba},
            {"postMultiply(b, out)",
                [&] {
                    klMatrix4 r;
                    a.postMultiply(&b, &r);
                    return r;
                },
                ab},
            {"preMultiply(b, out) into this",
                [&] {
                    // out is the receiver itself here, so the product must be complete before the
                    // first element of it is stored.
                    klMatrix4 r(a);
                    r.preMultiply(&b, &r);
                    return r;
                },
                ba},
            {"postMultiply(b, out) into b",
                [&] {
                    // r starts as b and serves as both operand and output, so the call must not
                    // read b again after it begins to write.
                    klMatrix4 r(b);
                    a.postMultiply(&r, &r);
                    return r;
                },
                ab},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.form);
            EXPECT_TRUE(matrixNear(c.run(), c.expected, 1e-4));
        }
        // The matrix times itself.
        Matrix aa;
        naiveProduct(a, a, aa);
        klMatrix4 square(a);
        // Both operands and the result are one object; storing element by element would feed new
        // values into the later sums.
        square.preMultiply(&square);
        EXPECT_TRUE(matrixNear(square, aa, 1e-4));
        square = a;
        square *= square;
        EXPECT_TRUE(matrixNear(square, aa, 1e-4));
    }
    klMatrix4 scaled = klMatrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16) * 0.5f;
    EXPECT_EQ(scaled.m[0], 0.5f);
    EXPECT_EQ(scaled.m[15], 8);
    scaled *= 2.0f;
    EXPECT_EQ(scaled.m[15], 16);
}

TEST(Matrix4, VectorProductsDivideByTheProducedW)
{
    klMatrix4 rz;
    rz.createRotateZMatrix(90);
    EXPECT_TRUE(vectorNear(rz * klVector4(1, 0, 0, 1), 0, 1, 0, 1e-6));

    // Row 3 (0, 0, 1, 2) gives w = z + 2.
    klMatrix4 projective;
    projective.m[3] = 0;
    projective.m[11] = 1;
    projective.m[15] = 2;
    const klVector4 p(4, 6, 2, 1);
    // p has z = 2, so the produced w is 4 and (4, 6, 2) becomes (1, 1.5, 0.5). The 7 is a marker
    // that columnVectorMultiply must replace by 1.
    klVector4 out(0, 0, 0, 7);
    projective.columnVectorMultiply(&p, &out);
    EXPECT_TRUE(vectorNear(out, 1, 1.5, 0.5, 1e-6));
    EXPECT_EQ(out.w, 1);
    // z = -2 makes the produced w zero. The division still takes place, so x is 1 / 0 = infinity;
    // callers get no substitute point.
    const klVector4 atZeroW = transformPoint(projective, klVector4(1, 1, -2, 1));
    EXPECT_TRUE(std::isinf(atZeroW.x));

    // As a row vector: the product with the transpose; out's w is kept.
    const klMatrix4 m(2, 0, 1, 0, 0, 3, 0, 0, 1, 1, 1, 0.5f, 4, 5, 6, 1);
    klMatrix4 t(m);
    t.transpose();
    // The w produced here is 4 * 4 + 5 * 6 + 6 * 2 + 1 = 59 and x is (2 * 4 + 1 * 2) / 59, so
    // rowVectorMultiply has to divide by that w too, even though it does not store it.
    const klVector4 expected = t * p;
    out.set(0, 0, 0, 9);
    m.rowVectorMultiply(&p, &out);
    EXPECT_TRUE(vectorNear(out, expected.x, expected.y, expected.z, 1e-5));
    EXPECT_EQ(out.w, 9);
}

TEST(Matrix4, ElementaryTransformsAndTheirRightHandComposition)
{
    klMatrix4 t;
    // t and s serve again as the expected factors at the end of this test, so they must keep their
    // values until then.
    t.createTranslationMatrix(1, 2, 3);
    EXPECT_TRUE(matrixNear(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, 0));
    klMatrix4 s;
    const klVector4 factors(2, 3, 4, 1);
    s.createScaleMatrix(&factors);
    EXPECT_TRUE(matrixNear(s, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, 0));

    // Each axis rotation against Rodrigues' formula, and the general axis form against both.
    const struct {
        void (klMatrix4::*create)(float);
        mathtest::Vec3d axis;
    } axes[] = {
        {&klMatrix4::createRotateXMatrix, {1, 0, 0}},
        {&klMatrix4::createRotateYMatrix, {0, 1, 0}},
        {&klMatrix4::createRotateZMatrix, {0, 0, 1}},
    };
    const klVector4 p(0.3f, -1.2f, 2.5f, 1);
    for (const auto& a : axes) {
        for (float degrees : {-170.0f, -30.0f, 45.0f, 90.0f, 123.0f}) {
            klMatrix4 r, general;
            (r.*a.create)(degrees);
            general.createRotateAxisMatrix(degrees, float(a.axis.x), float(a.axis.y), float(a.axis.z));
            EXPECT_TRUE(matrixNear(general, r, 1e-6));
            const auto e = mathtest::rodrigues({p.x, p.y, p.z}, a.axis, degrees);
            EXPECT_TRUE(vectorNear(r * p, e.x, e.y, e.z, 1e-5));
        }
    }
    mathtest::Random random(2);
    for (int i = 0; i < 100; ++i) {
        const auto axis = random.axis();
        const float degrees = random.uniform(-360, 360);
        const float length = random.uniform(0.5f, 4);
        // Deliberately not of unit length, and made anew in each round because the call changes
        // it. The reference below uses axis, which stays as drawn.
        klVector4 given(float(axis.x * length), float(axis.y * length), float(axis.z * length), 1);
        klMatrix4 r;
        r.createRotateAxisMatrix(degrees, &given);
        EXPECT_NEAR(given.magnitude(), 1.0f, 1e-6f) << "the caller's axis is normalised in place";
        const auto e = mathtest::rodrigues({p.x, p.y, p.z}, axis, degrees);
        EXPECT_TRUE(vectorNear(r * p, e.x, e.y, e.z, 1e-5));
    }

    // translate, scale and rotate multiply on the right: the new factor applies first.
    const klMatrix4 base(1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1);
    // The angle and axis must match those of the rotate case below, whose expected factor this is.
    klMatrix4 r;
    r.createRotateAxisMatrix(30, 1, 1, 0);
    const struct {
        const char* what;
        std::function<void(klMatrix4&)> apply;
        const klMatrix4& factor;
    } composed[] = {
        {"translate", [](klMatrix4& m) { m.translate(1, 2, 3); }, t},
        {"scale", [&](klMatrix4& m) { m.scale(&factors); }, s},
        {"rotate", [](klMatrix4& m) { m.rotate(30, 1, 1, 0); }, r},
    };
    for (const auto& c : composed) {
        SCOPED_TRACE(c.what);
        klMatrix4 m(base);
        c.apply(m);
        Matrix expected;
        naiveProduct(base, c.factor, expected);
        EXPECT_TRUE(matrixNear(m, expected, 1e-5));
    }
}

TEST(Matrix4, TransposeAndInverse)
{
    klMatrix4 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    m.transpose();
    EXPECT_TRUE(matrixNear(m, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}, 0));

    klMatrix4 t;
    t.createTranslationMatrix(1, 2, 3);
    // eps is 0 in the check, so the shift has to be undone without any rounding; a -0 still passes
    // as 0.
    t.inverse();
    EXPECT_TRUE(matrixNear(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}, 0));

    mathtest::Random random(5);
    for (int i = 0; i < 200; ++i) {
        const klMatrix4 a = random.matrix(2);
        Matrix expected;
        if (!naiveInverse(a, expected))
            continue;
        klMatrix4 inv(a);
        inv.inverse();
        // The allowed error grows with the square of the largest entry of the inverse, since a
        // nearly singular matrix magnifies rounding: with an entry of 10 it is 1e-2. Starting at 1
        // keeps it from falling below 1e-4.
        double scale = 1;
        for (double e : expected)
            scale = std::max(scale, std::fabs(e));
        EXPECT_TRUE(matrixNear(inv, expected, 1e-4 * scale * scale));
    }
}

TEST(Matrix4, NonInvertibleMatrixBecomesTheIdentityWithAWarning)
{
    klTraceManager::getInstance()->_startup();
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        klMatrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 2, 7, 1, 8, 2, 8, 1, 8);
        // A column of zeros makes the determinant exactly zero with no rounding in doubt, and the
        // outer loop moves it through the four columns.
        for (int r = 0; r < 4; ++r)
            m.m[column * 4 + r] = 0;
        m.inverse();
        EXPECT_TRUE(m == klMatrix4());
    }
    std::string expected;
    // One warning for each of the four columns. The text is matched letter for letter, so a change
    // of wording in the library has to be repeated here.
    for (int i = 0; i < 4; ++i)
        expected
            += "<!>[WARNING]#TIME#klMatrix4::inverse(): Non-invertible matrix. Return indentity matrix.#\n";
    EXPECT_EQ(maskLogTimes(readFileText("Kelvane_0001.log")), expected);
}

TEST(Matrix4, LogDumpsRowByRow)
{
    klTraceManager::getInstance()->_startup();
    const klMatrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5f);
    // gtest allows one stderr capture at a time, so the first must be collected before the second
    // begins. print2LogFile is expected to write to stderr as well as to the file.
    testing::internal::CaptureStderr();
    m.print2LogFile();
    const std::string debugger = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    m.dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "dump writes to the file only";

    const char* rows[] = {
        "|m0=1.0000\tm4=5.0000\tm8=9.0000\tm12=13.0000\t|",
        "|m1=2.0000\tm5=6.0000\tm9=10.0000\tm13=14.0000\t|",
        "|m2=3.0000\tm6=7.0000\tm10=11.0000\tm14=15.0000\t|",
        "|m3=4.0000\tm7=8.0000\tm11=12.0000\tm15=16.5000\t|",
    };
    std::string expected;
    // Both calls append to the same log, so the order of the prefixes must follow the order of the
    // calls above.
    for (const char* prefix : {"klMatrix4::print2LogFile()", "klMatrix4::dump()"}) {
        const std::string tag = std::string("<->[NORMAL]#TIME#") + prefix;
        expected += tag + " ****************** START ****************#\n";
        for (const char* row : rows)
            expected += tag + " " + row + "#\n";
        expected += tag + " ******************* END ****************#\n";
    }
    EXPECT_EQ(maskLogTimes(readFileText("Kelvane_0001.log")), expected);
    EXPECT_NE(debugger.find("klMatrix4::print2LogFile() |m3=4.0000\tm7=8.0000"), std::string::npos);
}

TEST(Matrix4, Reflections)
{
    // The plane y = 2, given by a point and normal and by its equation.
    const klVector4 point(5, 2, -3, 1), normal(0, 1, 0, 1);
    klMatrix4 byPoint, byPlane;
    byPoint.createReflectionMatrix(&point, &normal);
    // The plane y = 2 written as 0x + 1y + 0z - 2 = 0, hence the negative last term.
    const float plane[4] = {0, 1, 0, -2};
    byPlane.createReflectionMatrix(plane);
    EXPECT_TRUE(matrixNear(byPoint, byPlane, 0));
    // y goes to 2 * 2 - 5 = -1 while x and z stay.
    EXPECT_TRUE(vectorNear(byPoint * klVector4(1, 5, 3, 1), 1, -1, 3, 1e-6));

    // A tilted plane: points on it stay, others land mirrored, twice is the identity.
    mathtest::Random random(9);
    for (int i = 0; i < 20; ++i) {
        const auto n = random.axis();
        const klVector4 unit(float(n.x), float(n.y), float(n.z), 1);
        const klVector4 on(random.uniform(-5, 5), random.uniform(-5, 5), random.uniform(-5, 5), 1);
        klMatrix4 m;
        m.createReflectionMatrix(&on, &unit);
        EXPECT_TRUE(vectorNear(m * on, on.x, on.y, on.z, 1e-4));
        // Two steps along the unit normal to either side of a point on the plane give a pair of
        // mirror images.
        const klVector4 off = on + unit * 2.0f;
        const klVector4 mirrored = on - unit * 2.0f;
        EXPECT_TRUE(vectorNear(m * off, mirrored.x, mirrored.y, mirrored.z, 1e-4));
        EXPECT_TRUE(isIdentity(m * m, 1e-5));
    }
}

TEST(Matrix4, ShadowLandsOnPlanesAwayFromTheOrigin)
{
    // The plane y = -10 under a point light at (0, 100, 0).
    const float floor[4] = {0, 1, 0, 10};
    const klVector4 light(0, 100, 0, 1);
    klMatrix4 shadow;
    shadow.createShadowMatrix(&light, floor);
    // From the light at height 100 the ray falls 80 to reach the point and 110 to reach the floor,
    // so x grows from 10 to 10 * 110 / 80 = 13.75.
    const klVector4 onFloor = shadow * klVector4(10, 20, 0, 1);
    EXPECT_NEAR(onFloor.y, -10, 1e-4);
    EXPECT_NEAR(onFloor.x, 10 * 110.0 / 80.0, 1e-4); // along the ray from the light

    // Any plane, point and directional lights: the shadow lies on the plane and on the line from
    // the light through the point.
    mathtest::Random random(4);
    for (int i = 0; i < 100; ++i) {
        const auto n = random.axis();
        const float plane[4] = {float(n.x), float(n.y), float(n.z), random.uniform(-20, 20)};
        const bool directional = i % 2 == 1;
        const klVector4 l(random.uniform(-50, 50), random.uniform(-50, 50), random.uniform(-50, 50),
            directional ? 0.0f : 1.0f);
        const klVector4 p(random.uniform(-10, 10), random.uniform(-10, 10), random.uniform(-10, 10), 1);
        const klVector4 pl(plane[0], plane[1], plane[2], 1);
        const float side = pl.dot(p) + plane[3];
        // For a directional light l.w is 0, which drops the plane's constant: a direction has a
        // slope towards the plane but no distance from it.
        const float towards = pl.dot(l) + plane[3] * l.w;
        // For a point light both values are signed distances from the plane, and the shadow lies
        // towards / (towards - side) times as far from the light as p does. With 30 and 29.5 that
        // is 60 times, which would swamp the tolerances.
        if (std::fabs(side) < 1 || std::fabs(towards) < 1 || std::fabs(towards - side) < 1)
            continue; // nearly parallel: the shadow runs off far away
        klMatrix4 m;
        m.createShadowMatrix(&l, plane);
        const klVector4 s = m * p;
        SCOPED_TRACE(i);
        // The tolerance grows with the distance of the shadow from the origin, as float rounding
        // does.
        EXPECT_NEAR(pl.dot(s) + plane[3], 0, 2e-3 * (1 + s.magnitude()));
        const klVector4 ray = directional ? l : p - l;
        const klVector4 offset = s - p;
        // The cross product vanishes when the shift from p to its shadow runs along the light's
        // ray. It scales with both lengths, so the tolerance does too, with 1e-3 added for short
        // shifts.
        EXPECT_NEAR(offset.cross(ray).magnitude(), 0, 2e-3 * offset.magnitude() * ray.magnitude() + 1e-3);
    }
}

TEST(Matrix4, PerspectiveProjections)
{
    const float zNear = 2, zFar = 50;
    // The product has already been divided by w, so this is the depth in the clip cube, from -1 to
    // 1.
    const auto depth = [](const klMatrix4& m, float z) { return (m * klVector4(0, 0, z, 1)).z; };

    klMatrix4 rh;
    rh.buildRHPerspectiveProjectionMatrix(60, 1.5f, zNear, zFar, 1e-5f);
    // 60 is the full vertical angle, so half of it enters here: 1 / tan(30 degrees) = 1.732, and
    // the x factor is that over the aspect, 1.155.
    const float f = 1 / std::tan(30 * float(M_PI) / 180);
    EXPECT_NEAR(rh.m[5], f, 1e-5);
    EXPECT_NEAR(rh.m[0], f / 1.5f, 1e-5);
    EXPECT_EQ(rh.m[11], -1);
    EXPECT_EQ(rh.m[15], 0);
    EXPECT_NEAR(depth(rh, -zNear), -1, 1e-5);
    EXPECT_NEAR(depth(rh, -zFar), 1, 1e-5);

    klMatrix4 infinite;
    // A far distance of -1 selects the projection without a far plane. The last argument then
    // holds depth just under 1: m[10] is 1e-5 - 1 and m[14] is (1e-5 - 2) * 2 = -3.99998, so z =
    // -1e6 lands at about 0.999986.
    infinite.buildRHPerspectiveProjectionMatrix(60, 1.5f, zNear, -1, 1e-5f);
    EXPECT_FLOAT_EQ(infinite.m[10], -0.99999f);
    EXPECT_FLOAT_EQ(infinite.m[14], -1.99999f * zNear);
    EXPECT_LT(depth(infinite, -1e6f), 1);

    klMatrix4 composed(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1);
    const klMatrix4 start(composed);
    // perspectiveRH multiplies onto what the matrix already holds, on the right, whereas the build
    // functions replace it.
    composed.perspectiveRH(60, 1.5f, zNear, zFar);
    Matrix expected;
    naiveProduct(start, rh, expected);
    EXPECT_TRUE(matrixNear(composed, expected, 1e-5));

    // Left-handed: looking along +z, near to -1 and far to +1.
    klMatrix4 lh;
    lh.buildLHPerspectiveProjectionMatrix(60, 1.5f, zNear, zFar);
    EXPECT_NEAR(lh.m[5], f, 1e-5);
    EXPECT_NEAR(lh.m[0], f / 1.5f, 1e-5);
    // w is now z instead of -z, so points in front of the viewer have positive z.
    EXPECT_EQ(lh.m[11], 1);
    EXPECT_NEAR(depth(lh, zNear), -1, 1e-5);
    EXPECT_NEAR(depth(lh, zFar), 1, 1e-5);
}

TEST(Matrix4, OrthographicProjectionMapsTheBoxToTheClipCube)
{
    klMatrix4 rh, lh;
    rh.buildRHOrthographicProjectionMatrix(-4, 2, -1, 3, 1, 11);
    lh.buildLHOrthographicProjectionMatrix(-4, 2, -1, 3, 1, 11);
    EXPECT_TRUE(rh == lh);
    // x runs from -4 to 2, with centre -1 and half width 3, so 2 maps to (2 + 1) / 3 = 1. The near
    // and far distances 1 and 11 stand for z = -1 and z = -11.
    EXPECT_TRUE(vectorNear(rh * klVector4(-4, -1, -1, 1), -1, -1, -1, 1e-6));
    EXPECT_TRUE(vectorNear(rh * klVector4(2, 3, -11, 1), 1, 1, 1, 1e-6));
}

TEST(Matrix4, CameraMatrices)
{
    const klVector4 up(0, 1, 0, 1);
    klMatrix4 view;
    const klVector4 eye(0, 0, 5, 1);
    // An eye on +z looking at the origin already has the world's axes, so only the shift by -5
    // remains.
    view.buildRHUVNCameraMatrix(&eye, &klVector4::ZERO, &up);
    EXPECT_TRUE(matrixNear(view, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}, 1e-6));

    // Anywhere: the eye goes to the origin, the target onto -z (right-handed) or +z (left-handed),
    // and the rotation stays orthonormal.
    mathtest::Random random(6);
    for (int i = 0; i < 50; ++i) {
        const klVector4 position(random.uniform(-9, 9), random.uniform(-9, 9), random.uniform(-9, 9), 1);
        const klVector4 target(random.uniform(-9, 9), random.uniform(-9, 9), random.uniform(-9, 9), 1);
        const float distance = position.distanceBetweenVectors(&target);
        for (int handed = 0; handed < 2; ++handed) {
            klMatrix4 m;
            if (handed == 0)
                m.buildRHUVNCameraMatrix(&position, &target, &up);
            else
                m.buildLHUVNCameraMatrix(&position, &target, &up);
            EXPECT_TRUE(vectorNear(m * position, 0, 0, 0, 1e-4));
            // The distance to the target must survive, which rules out any scaling; only its sign
            // depends on the handedness.
            EXPECT_TRUE(vectorNear(m * target, 0, 0, handed == 0 ? -distance : distance, 1e-3));
            klMatrix4 rotation(m);
            // With the translation cleared only the 3 by 3 part is left, and its product with its
            // transpose is the identity just when its rows are orthonormal.
            rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
            klMatrix4 transposed(rotation);
            transposed.transpose();
            EXPECT_TRUE(isIdentity(rotation * transposed, 1e-5));
        }
    }
}
