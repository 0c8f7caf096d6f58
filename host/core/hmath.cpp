#include "hmath.h"

Matrix3 Inverse(const Matrix3& m) {
  const Point3 a = m[0], b = m[1], c = m[2];
  // Rows of the inverse of the 3x3 part are the cross products of its rows over det.
  const Point3 bc = CrossProd(b, c), ca = CrossProd(c, a), ab = CrossProd(a, b);
  const float det = DotProd(a, bc);
  if (det == 0.0f) return Matrix3();
  const float k = 1.0f / det;
  Matrix3 r({bc.x * k, ca.x * k, ab.x * k}, {bc.y * k, ca.y * k, ab.y * k},
            {bc.z * k, ca.z * k, ab.z * k}, {0, 0, 0});
  r.SetTrans(-r.VectorTransform(m.GetTrans()));
  return r;
}
