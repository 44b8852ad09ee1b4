#!/usr/bin/env python3
"""Reference values of the circle-back objective FUNCT1 for a tiny survey.

Plain double-precision transcription of the engine's likelihood: two-sided
hazard-rate detection, lateral movement tables between the leading and the
trailing pass, match enumeration of every circle-back, single sightings and
effort legs.  Standard library only.
"""

import math
import struct


def f32(v):
    """A single-precision constant widened to double."""
    return struct.unpack('f', struct.pack('f', v))[0]


C001 = f32(0.01)          # strip step and weight
C01 = f32(0.1)            # blend width across the track line, km
CDELY = f32(7.5e-5)       # width of one lateral speed class, km/s
CPI = f32(3.14159)
C2PI = f32(6.28318)
C1_180 = f32(1.0 / 180.0)


def phi(x):
    """Cumulative standard normal distribution."""
    return 0.5 * math.erfc(-x / math.sqrt(2.0))


class Engine:
    """Shared engine state and routines."""

    def __init__(self):
        self.DL = [[0.0] * 9 for _ in range(2001)]
        self.DT = [[0.0] * 7 for _ in range(1001)]
        self.IT = [[0] * 5 for _ in range(1001)]
        self.IGROUP = [[0] * 15 for _ in range(1001)]
        self.ISINGLE = [[0] * 7 for _ in range(2001)]
        self.YMOVE = [0.0] * 101
        self.YMOVE1 = [0.0] * 101
        self.DELY = 0.0
        self.HAZA_L = self.HAZA_R = 0.0
        self.SURF_L = self.SURF_R = 0.0
        self.SUMGROUPLIK = 0.0
        self.P = 0.0

    # ---- hazard-rate detection ------------------------------------------
    def HAZ(self, y):
        if abs(y) < 1e-50:
            return (self.SURF_R + self.SURF_L) / 2.0
        if y < -1.0:
            return self.SURF_L * (1.0 - math.exp(-((self.HAZA_L / (-y)) ** self.HAZB)))
        if y > 1.0:
            return self.SURF_R * (1.0 - math.exp(-((self.HAZA_R / y) ** self.HAZB)))
        ay = abs(y)
        gl = self.SURF_L * (1.0 - math.exp(-((self.HAZA_L / ay) ** self.HAZB)))
        gr = self.SURF_R * (1.0 - math.exp(-((self.HAZA_R / ay) ** self.HAZB)))
        w = phi(y / C01)
        return (1.0 - w) * gl + w * gr

    def strip(self):
        """Strip integral of HAZ over [-0.5, 0.5] km with the side values in force."""
        s = C001 * self.HAZ(-0.5)
        for i in range(-49, 51):
            s = s + C001 * self.HAZ(i * C001)
        return s

    def set_side(self, digit, left, ESW, ESWMOD, HZGOOD, HZMOD):
        if digit == 1:
            a = self.HAZA
            h = ESW / HZGOOD
        elif digit == 2:
            a = self.HAZA_REDU * self.HAZA
            h = ESWMOD / HZMOD
        else:
            a = self.HAZA_REDU * self.HAZA
            h = 0.0
        if left:
            self.HAZA_L, self.SURF_L = a, h
        else:
            self.HAZA_R, self.SURF_R = a, h

    # ---- movement between passes ---------------------------------------
    def CALC_YMOVE(self):
        self.DELY = CDELY
        sigma = self.DSD / 200.0
        prev = 0.5
        for i in range(1, 101):
            cur = phi(i * self.DELY / sigma)
            self.YMOVE[i] = (cur - prev) / 0.5
            prev = cur

    def CALC_YMOVE1(self):
        for i in range(1, 101):
            self.YMOVE1[i] = 0.0
        self.DELY = CDELY
        sigma = self.DSD / 200.0
        for j in (15, 45, 75):
            swim_right = math.cos(j * CPI * C1_180) * self.SWIM / 1000.0
            prev = phi((0.0 - swim_right) / sigma)
            for i in range(1, 101):
                cur = phi((i * self.DELY - swim_right) / sigma)
                self.YMOVE1[i] = self.YMOVE1[i] + (cur - prev)
                prev = cur
        tot = 0.0
        for i in range(1, 101):
            tot = tot + self.YMOVE1[i]
        for i in range(1, 101):
            self.YMOVE1[i] = self.YMOVE1[i] / tot

    def _Hgen(self, yexpec, table):
        r = 0.0
        for i in range(1, 101):
            shift = (i - 0.5) * self.DELT * self.DELY
            r = r + (self.HAZ(yexpec - shift) + self.HAZ(yexpec + shift)) * table[i] / 2.0
        return r

    def H(self, yexpec):
        return self._Hgen(yexpec, self.YMOVE)

    def H1(self, yexpec):
        return self._Hgen(yexpec, self.YMOVE1)

    def RM(self, dx, dy):
        d2 = self.DSD * self.DSD
        return math.exp(-(dx * dx + dy * dy) / (2.0 * d2)) / (C2PI * d2)

    # ---- circle-back match enumeration ---------------------------------
    def _e(self, l, s):
        DL = self.DL
        return DL[l][3] + DL[l][2] - DL[l][4] + DL[l][8] * s

    def _f(self, t, s):
        DT = self.DT
        return DT[t][3] + DT[t][2] - DT[t][4] - DT[t][6] * s

    def RECUR(self, tfirst, tcurrent, tlast, lfirst, llast):
        if tfirst > 0:
            tind = tcurrent
            a = self.IT[tind][2]
            b = self.IT[tind][3]
            for lind in range(a, b + 1):
                self.IT[tind][4] = lind
                if tlast > tind:
                    self.RECUR(tfirst, tind + 1, tlast, lfirst, llast)
                else:
                    self.SUMGROUPLIK = self.SUMGROUPLIK + self.GROUPLIK(tfirst, tlast, lfirst, llast)
            self.IT[tind][4] = 0
            if tlast > tind:
                self.RECUR(tfirst, tind + 1, tlast, lfirst, llast)
            else:
                self.SUMGROUPLIK = self.SUMGROUPLIK + self.GROUPLIK(tfirst, tlast, lfirst, llast)
        else:
            s = self.SWIM * self.DELT / 1000.0
            self.SUMGROUPLIK = 1.0
            for lind in range(lfirst, llast + 1):
                self.SUMGROUPLIK = self.SUMGROUPLIK * (
                    self.ENCP * self.HAZ(self.DL[lind][2]) * (1.0 - self.ALERT * self.H(self._e(lind, s))))

    def GROUPLIK(self, tfirst, tlast, lfirst, llast):
        DL, DT, IT = self.DL, self.DT, self.IT
        s = self.SWIM * self.DELT / 1000.0
        if tfirst > 0:
            repeat = [0] * 1001
            for i in range(tfirst, tlast + 1):
                if IT[i][4] > 0:
                    repeat[IT[i][4]] += 1
                    if repeat[IT[i][4]] > 1:
                        return 0.0
        usedl = [False] * 1001
        for lind in range(lfirst, llast + 1):
            usedl[lind] = False
        r = 1.0
        if tfirst > 0:
            for i in range(tfirst, tlast + 1):
                l = IT[i][4]
                if l > 0:
                    usedl[l] = True
                    swim_fwd = DL[l][7] * s
                    swim_rt = DL[l][8] * s
                    dx = DL[l][1] - DT[i][1] + swim_fwd - self.DELAY
                    dy = DL[l][3] + DL[l][2] - DT[i][3] - DT[i][2] + swim_rt
                    r = r * (self.ENCP * self.ALERT * self.HAZ(DL[l][2]) * self.HAZ(DT[i][2])
                             * self.RM(dx, dy))
                else:
                    r = r * (self.ENCP * self.ALERT * self.HAZ(DT[i][2]) * (1.0 - self.H(self._f(i, s))))
        for lind in range(lfirst, llast + 1):
            if not usedl[lind]:
                r = r * (self.ENCP * self.HAZ(DL[lind][2]) * (1.0 - self.ALERT * self.H(self._e(lind, s))))
        return r

    # ---- objective -------------------------------------------------------
    def FUNCT1(self, N, XC, IUSER, USER):
        """IUSER, USER: 1-based lists (element 0 unused)."""
        IFREE = [0] + [IUSER[k] for k in range(1, 12)]
        NL, NT, NGROUP, NSINGLE = IUSER[13], IUSER[14], IUSER[15], IUSER[16]
        p = 17
        for g in range(1, NGROUP + 1):
            for c in range(1, 15):
                self.IGROUP[g][c] = IUSER[p]
                p += 1
        for t in range(1, NT + 1):
            for c in range(2, 5):
                self.IT[t][c] = IUSER[p]
                p += 1
        for sg in range(1, NSINGLE + 1):
            for c in range(1, 7):
                self.ISINGLE[sg][c] = IUSER[p]
                p += 1

        self.DELT = USER[1]
        _ = USER[2]
        STRAIGHT = 3.0
        PARMS = [0.0] * 12
        FACT = [0.0] * 12
        q = 3
        for k in range(1, 12):
            PARMS[k] = USER[q]
            FACT[k] = USER[q + 1]
            q += 4
        for i in range(1, N + 1):
            PARMS[IFREE[i]] = XC[i] / FACT[IFREE[i]]
        (self.ENCP, ESW, ESWMOD, self.ENCPSINGLE, self.HAZA, self.HAZB, self.DSD,
         self.SWIM, self.DELAY, self.ALERT, self.HAZA_REDU) = PARMS[1:12]
        q = 47
        for l in range(1, NL + 1):
            for c in range(1, 9):
                self.DL[l][c] = USER[q]
                q += 1
        for t in range(1, NT + 1):
            for c in range(1, 7):
                self.DT[t][c] = USER[q]
                q += 1

        if IFREE[1] != 1:
            # distance-only pre-estimate of the detection function
            self.SURF_L = self.SURF_R = 1.0
            self.HAZA_L = self.HAZA_R = self.HAZA
            PGOOD = self.strip()
            self.HAZA_L = self.HAZA_R = self.HAZA_REDU * self.HAZA
            PMOD = self.strip()
            FC = 0.0
            for l in range(1, NL + 1):
                icond = int(self.DL[l][5])
                y = self.DL[l][2]
                d10 = int(icond / 10)
                m10 = icond - 10 * d10
                if (y < 0 and d10 == 1) or (y >= 0 and m10 == 1):
                    self.HAZA_L = self.HAZA_R = self.HAZA
                    FC = FC + math.log(self.HAZ(y) / PGOOD)
                else:
                    self.HAZA_L = self.HAZA_R = self.HAZA_REDU * self.HAZA
                    FC = FC + math.log(self.HAZ(y) / PMOD)
            return -FC

        # full circle-back likelihood
        AVG_XTEL = self.DL[1][3]
        AVG_XTET = self.DT[1][3]
        self.CALC_YMOVE()
        self.CALC_YMOVE1()
        for i in range(1, 101):
            self.YMOVE1[i] = (3.0 * self.YMOVE1[i] + self.YMOVE[i]) / 4.0

        def p11_default():
            v = C001 * self.HAZ(-0.5) * self.H1((AVG_XTEL - AVG_XTET) - 0.5)
            for i in range(-49, 51):
                yi = i * C001
                v = v + C001 * self.HAZ(yi) * self.H1((AVG_XTEL + yi) - AVG_XTET)
            return v

        # good conditions
        self.SURF_L = self.SURF_R = 1.0
        self.HAZA_L = self.HAZA_R = self.HAZA
        HZGOOD = self.strip()
        self.SURF_L = self.SURF_R = ESW / HZGOOD
        P11GOOD = p11_default()
        P11GOOD = P11GOOD * self.ALERT
        # moderate conditions
        self.SURF_L = self.SURF_R = 1.0
        self.HAZA_L = self.HAZA_R = self.HAZA_REDU * self.HAZA
        HZMOD = self.strip()
        self.SURF_L = self.SURF_R = ESWMOD / HZMOD
        P11MOD = p11_default()
        P11MOD = P11MOD * self.ALERT

        FC = 0.0
        P11 = 0.0
        for g in range(1, NGROUP + 1):
            G = self.IGROUP[g]
            if G[1] == 0:
                continue
            icond = int(self.DL[G[1]][5])
            if icond == 11:
                self.P = ESW
                P11 = P11GOOD
                self.HAZA_L = self.HAZA_R = self.HAZA
                self.SURF_L = self.SURF_R = ESW / HZGOOD
            else:
                self.P = ESWMOD
                P11 = P11MOD
                self.HAZA_L = self.HAZA_R = self.HAZA_REDU * self.HAZA
                self.SURF_L = self.SURF_R = ESWMOD / HZMOD
            if self.SURF_L > 1.0:
                self.SURF_L = 1.0
            if self.SURF_R > 1.0:
                self.SURF_R = 1.0
            tfirst, tlast, lfirst, llast = G[2], G[3], G[4], G[5]
            if G[6] > 0:
                # circle-back with its own straight, time between passes, conditions, offset
                STRAIGHT = G[7] / 1000
                self.DELT = float(G[8])
                icond = G[9]
                dl = int(icond / 10)
                self.set_side(dl, True, ESW, ESWMOD, HZGOOD, HZMOD)
                self.set_side(icond - 10 * dl, False, ESW, ESWMOD, HZGOOD, HZMOD)
                if self.SURF_L > 1.0:
                    self.SURF_L = 1.0
                if self.SURF_R > 1.0:
                    self.SURF_R = 1.0
                self.P = self.strip()
                off = G[10] / 1000
                P11 = C001 * self.HAZ(-0.5) * self.H1(off - 0.5)
                for i in range(-49, 51):
                    yi = i * C001
                    P11 = P11 + C001 * self.HAZ(yi) * self.H1(off + yi)
                P11 = P11 * self.ALERT
            self.SUMGROUPLIK = 0.0
            self.RECUR(tfirst, tfirst, tlast, lfirst, llast)
            self.SUMGROUPLIK = self.SUMGROUPLIK / (1.0 - math.exp(-STRAIGHT * self.P * self.ENCP))
            if self.SUMGROUPLIK > 0:
                FC = FC + math.log(self.SUMGROUPLIK) - (
                    self.P + self.ALERT * self.P - P11) * STRAIGHT * self.ENCP
            else:
                FC = -1000.0

        # single sightings (not part of any circle-back)
        for l in range(1, NL + 1):
            if self.DL[l][6] <= 0:
                icond = int(self.DL[l][5] + C01)
                dl = int(icond / 10)
                self.set_side(dl, True, ESW, ESWMOD, HZGOOD, HZMOD)
                self.set_side(icond - 10 * dl, False, ESW, ESWMOD, HZGOOD, HZMOD)
                FC = FC + math.log(self.HAZ(self.DL[l][2]) * self.ENCPSINGLE)

        # effort legs flown once
        for sg in range(1, NSINGLE + 1):
            if self.ISINGLE[sg][1] > 0:
                icond = self.ISINGLE[sg][2]
                L = int(icond / 10)
                R = icond - 10 * L
                if (L, R) == (1, 1):
                    self.P = ESW
                elif (L, R) == (2, 2):
                    self.P = ESWMOD
                elif (L, R) in ((2, 1), (1, 2)):
                    self.P = (ESWMOD + ESW) / 2.0
                elif (L, R) in ((1, 3), (3, 1)):
                    self.P = ESW / 2.0
                elif (L, R) in ((2, 3), (3, 2)):
                    self.P = ESWMOD / 2.0
                FC = FC - self.ISINGLE[sg][1] * self.P * self.ENCPSINGLE / 1000.0
        return -FC


# ---- tiny survey ------------------------------------------------------------
START = [  # (start, scale, lower, upper)
    (1.0, 1.0, 0.001, 100.0),   # ENCP
    (0.2, 1.0, 0.01, 2.0),      # ESW
    (0.1, 1.0, 0.01, 2.0),      # ESWMOD
    (1.0, 1.0, 0.001, 100.0),   # ENCPSINGLE
    (0.23, 1.0, 0.1, 0.5),      # HAZA
    (6.3, 1.0, 3.0, 10.0),      # HAZB
    (0.2, 1.0, 0.01, 1.0),      # DSD
    (0.4, 1.0, 0.0, 3.0),       # SWIM
    (0.05, 1.0, 0.0, 1.0),      # DELAY
    (1.1, 1.0, 1.0, 2.0),       # ALERT
    (0.8, 1.0, 0.5, 2.0),       # HAZA_REDU
]
DL_ROWS = [
    [0.5, 0.12, 0.01, -0.02, 11, 1, 0.8, 0.6],
    [0.9, -0.25, 0.01, -0.02, 11, 1, 0.6, -0.8],
    [2.0, 0.30, 0.0, 0.0, 12, 0, 1.0, 0.0],
]
DT_ROWS = [
    [0.55, 0.10, -0.02, 0.01, 0.8, 0.6],
    [1.3, 0.40, -0.02, 0.01, 0.0, 1.0],
]


def pack(ifree, n, igroup6):
    iuser = [0] + list(ifree) + [0] * (11 - len(ifree)) + [n, 3, 2, 1, 1]
    iuser += [1, 1, 2, 1, 2, igroup6, 2500, 240, 12, 50, 0, 0, 0, 0]
    iuser += [1, 2, 0, 1, 2, 0]
    iuser += [5000, 11, 0, 0, 0, 0]
    user = [0.0, 300.0, 0.0]
    for blk in START:
        user += [float(v) for v in blk]
    for row in DL_ROWS:
        user += [float(v) for v in row]
    for row in DT_ROWS:
        user += [float(v) for v in row]
    user += [0.0] * 5
    assert len(user) == 47 + 24 + 12 + 5
    return iuser, user


def main():
    full = (1, 2, 3, 4, 7, 8, 9, 10)
    xc_full = [0.0] + [START[k - 1][0] for k in full]

    iu, us = pack(full, 8, 0)
    print(repr(Engine().FUNCT1(8, xc_full, iu, us)))

    iu, us = pack(full, 8, 1)
    print(repr(Engine().FUNCT1(8, xc_full, iu, us)))

    iu, us = pack((5, 6, 11), 3, 0)
    print(repr(Engine().FUNCT1(3, [0.0, 0.23, 6.3, 0.8], iu, us)))

    e = Engine()
    e.SURF_L = e.SURF_R = 1.0
    e.HAZA_L = e.HAZA_R = 0.23
    e.HAZB = 6.3
    print(repr(e.strip()))

    iu, us = pack(full, 8, 0)
    xc5 = [0.0, 2.5, 0.3, 0.15, 0.7, 0.1, 1.2, 0.2, 1.4]
    print(repr(Engine().FUNCT1(8, xc5, iu, us)))


if __name__ == '__main__':
    main()
