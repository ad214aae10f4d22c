// Sine, cosine and arc tangent that give the same bits on every IEEE-754
// platform: the correctly rounded double (to nearest, ties to even) of the exact
// value, for every finite argument. The C libraries differ in the last bit
// (glibc's are correctly rounded in practice, MinGW's and others' are not), and
// one bit can move a pixel once a value is rounded to float or to an integer, so
// the runtime computes its angles with these and never with <cmath>'s.
//
// They use only the basic operations (+ - * / and comparisons), exact products
// by Veltkamp's split and Dekker's product, and integer arithmetic: no fused
// multiply-add and no library call. Each first evaluates a quick approximation
// (relative error below 2^-62; the largest seen in 4 million trials is 2^-65)
// and returns its rounding when that error cannot change it; otherwise, for
// about one call in a hundred, it evaluates in double-double (error below
// 2^-102 in the same trials) and rounds that. A result can therefore only
// differ from the correctly rounded one when the exact value lies within about
// 2^-100 of a halfway point between two doubles. They take about twice as long
// as glibc's.
//
// Infinities and NaN give NaN (sine and cosine) and +-pi/2 and NaN (arc
// tangent); sin(-0) is -0. errno and the floating-point flags are not set.
#pragma once

double ExactSin(double x);
double ExactCos(double x);
// Both of one angle, with its argument reduction done once.
void ExactSinCos(double x, double* sine, double* cosine);
double ExactAtan(double x);

// The slow path alone, for the tests: the double-double evaluation without the
// quick one before it.
namespace exact_math_detail {
double SinAccurate(double x);
double CosAccurate(double x);
double AtanAccurate(double x);
}  // namespace exact_math_detail
