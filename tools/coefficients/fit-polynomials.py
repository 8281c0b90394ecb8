#!/usr/bin/env python3
"""Prints the polynomial coefficients of the vector kernels' exp, sin and cos
(source/engine/OscillatorKernel.inl) as C++ hexadecimal floats.

Each polynomial interpolates its function at the Chebyshev nodes of its interval, which comes
within a small factor of the best uniform approximation; the interpolation runs in exact
rational arithmetic on function values computed to 60 digits, so the only roundings are the
final ones to double. Standard library only:

    tools/coefficients/fit-polynomials.py

- exp(r) on [-ln2 / 2, ln2 / 2], degree 11 (c0 and c1 round to exactly 1).
- exp(x) = 1 + x + x^2 R(x) for |x| <= 1 / 25, R of degree 5.
- sin(r) = r + r^3 P(r^2) and cos(r) = 1 - r^2 / 2 + r^4 Q(r^2) for |r| <= pi / 4, P and Q of
  degree 5 in u = r^2 on [0, (pi / 4)^2].
"""
import math
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60
TINY = Fraction(1, 10**70)


def decimal(x: Fraction) -> Decimal:
    return Decimal(x.numerator) / Decimal(x.denominator)


def exp(x: Fraction) -> Fraction:
    return Fraction(decimal(x).exp())


def taylor(x: Fraction, first_term: Fraction, first_power: int) -> Fraction:
    """sin (first_term x, power 1) or cos (first_term 1, power 0) by its alternating series."""
    term, total, k = first_term, first_term, first_power
    while abs(term) >= TINY:
        term = -term * x * x / ((k + 1) * (k + 2))
        k += 2
        total += term
    return total


def pi() -> Fraction:
    def arctan_of_inverse(n: int) -> Fraction:
        term = total = Fraction(1, n)
        k = 1
        while abs(term) / k >= TINY:
            term = -term / (n * n)
            k += 2
            total += term / k
        return total

    return 4 * (4 * arctan_of_inverse(5) - arctan_of_inverse(239))


def sqrt(x: Fraction) -> Fraction:
    return Fraction(decimal(x).sqrt())


def solve(rows, values):
    """Gaussian elimination in exact arithmetic."""
    n = len(values)
    m = [row[:] + [values[i]] for i, row in enumerate(rows)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c] / m[c][c]
                m[r] = [m[r][k] - f * m[c][k] for k in range(n + 1)]
    return [m[i][n] / m[i][i] for i in range(n)]


def interpolate(function, low: Fraction, high: Fraction, degree: int):
    """Monomial coefficients of the polynomial through the Chebyshev nodes of [low, high]."""
    count = degree + 1
    nodes = [(low + high) / 2 + (high - low) / 2 * Fraction(math.cos((2 * k + 1) * math.pi / (2 * count)))
             for k in range(count)]
    return solve([[x**k for k in range(count)] for x in nodes], [function(x) for x in nodes])


def show(title: str, coefficients):
    print(title)
    for k, c in enumerate(coefficients):
        print(f"    c{k} = {float(c).hex()}")


def main():
    half_ln2 = Fraction(Decimal(2).ln()) / 2
    show("exp(r), |r| <= ln2 / 2, degree 11:", interpolate(exp, -half_ln2, half_ln2, 11))

    def exp_r(x: Fraction) -> Fraction:  # (exp(x) - 1 - x) / x^2
        if x == 0:
            return Fraction(1, 2)
        return (exp(x) - 1 - x) / (x * x)

    near_zero = Fraction(1, 25)
    show("exp(x) = 1 + x + x^2 R(x), |x| <= 1 / 25, R of degree 5:", interpolate(exp_r, -near_zero, near_zero, 5))

    quarter_pi_squared = (pi() / 4) ** 2

    def sin_p(u: Fraction) -> Fraction:  # (sin r - r) / r^3
        if u == 0:
            return Fraction(-1, 6)
        r = sqrt(u)
        return (taylor(r, r, 1) - r) / r**3

    def cos_q(u: Fraction) -> Fraction:  # (cos r - 1 + r^2 / 2) / r^4
        if u == 0:
            return Fraction(1, 24)
        r = sqrt(u)
        return (taylor(r, Fraction(1), 0) - 1 + r * r / 2) / r**4

    show("sin(r) = r + r^3 P(r^2), |r| <= pi / 4, P of degree 5:", interpolate(sin_p, Fraction(0), quarter_pi_squared, 5))
    show("cos(r) = 1 - r^2 / 2 + r^4 Q(r^2), |r| <= pi / 4, Q of degree 5:",
         interpolate(cos_q, Fraction(0), quarter_pi_squared, 5))


if __name__ == "__main__":
    main()
