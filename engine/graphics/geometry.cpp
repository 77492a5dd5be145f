// Fixed-point geometry: integer arithmetic with the rounding the drawing code relies on.
#include "engine/graphics/geometry.h"

#include <algorithm>

namespace {

// round(sqrt(1 + (i/64)^2) * 2^20); the last entry repeats so interpolation may read i + 1.
const int32_t kLengthTable[66] = {
    1048576, 1048704, 1049088, 1049727, 1050622, 1051771, 1053174, 1054829,
    1056736, 1058893, 1061299, 1063951, 1066849, 1069989, 1073371, 1076991,
    1080847, 1084938, 1089259, 1093808, 1098584, 1103581, 1108799, 1114232,
    1119880, 1125737, 1131801, 1138069, 1144537, 1151202, 1158060, 1165109,
    1172344, 1179762, 1187360, 1195134, 1203081, 1211198, 1219480, 1227926,
    1236531, 1245292, 1254206, 1263269, 1272479, 1281832, 1291325, 1300956,
    1310720, 1320615, 1330639, 1340788, 1351059, 1361450, 1371958, 1382581,
    1393314, 1404158, 1415107, 1426161, 1437317, 1448572, 1459924, 1471371,
    1482910, 1482910,
};

// round(sin(k/4 degrees) * 2^31) for k = 0..360, then mirrored so lookups may run past 90 degrees.
// 2^31 does not fit a signed 32-bit word, hence unsigned entries.
const uint32_t kSineTable[514] = {
    0u, 9370135u, 18740092u, 28109692u, 37478757u, 46847109u,
    56214568u, 65580958u, 74946098u, 84309812u, 93671921u, 103032246u,
    112390610u, 121746834u, 131100740u, 140452151u, 149800887u, 159146771u,
    168489625u, 177829272u, 187165532u, 196498230u, 205827186u, 215152224u,
    224473166u, 233789834u, 243102050u, 252409639u, 261712422u, 271010223u,
    280302863u, 289590168u, 298871959u, 308148059u, 317418293u, 326682484u,
    335940456u, 345192031u, 354437035u, 363675290u, 372906622u, 382130854u,
    391347811u, 400557317u, 409759197u, 418953276u, 428139379u, 437317331u,
    446486956u, 455648081u, 464800532u, 473944133u, 483078711u, 492204092u,
    501320102u, 510426567u, 519523315u, 528610172u, 537686964u, 546753521u,
    555809667u, 564855232u, 573890043u, 582913927u, 591926714u, 600928232u,
    609918309u, 618896773u, 627863455u, 636818183u, 645760787u, 654691097u,
    663608942u, 672514154u, 681406561u, 690285996u, 699152288u, 708005270u,
    716844772u, 725670626u, 734482665u, 743280720u, 752064625u, 760834211u,
    769589312u, 778329761u, 787055391u, 795766038u, 804461534u, 813141714u,
    821806413u, 830455467u, 839088709u, 847705977u, 856307105u, 864891931u,
    873460290u, 882012020u, 890546958u, 899064940u, 907565806u, 916049394u,
    924515541u, 932964086u, 941394869u, 949807730u, 958202507u, 966579042u,
    974937175u, 983276746u, 991597596u, 999899569u, 1008182504u, 1016446246u,
    1024690635u, 1032915516u, 1041120732u, 1049306126u, 1057471543u, 1065616828u,
    1073741824u, 1081846378u, 1089930335u, 1097993542u, 1106035844u, 1114057089u,
    1122057124u, 1130035796u, 1137992955u, 1145928447u, 1153842123u, 1161733831u,
    1169603422u, 1177450745u, 1185275651u, 1193077991u, 1200857616u, 1208614379u,
    1216348132u, 1224058727u, 1231746018u, 1239409858u, 1247050102u, 1254666603u,
    1262259218u, 1269827801u, 1277372208u, 1284892296u, 1292387921u, 1299858942u,
    1307305214u, 1314726598u, 1322122951u, 1329494133u, 1336840003u, 1344160421u,
    1351455249u, 1358724347u, 1365967577u, 1373184801u, 1380375881u, 1387540681u,
    1394679064u, 1401790894u, 1408876037u, 1415934356u, 1422965718u, 1429969989u,
    1436947036u, 1443896724u, 1450818924u, 1457713501u, 1464580326u, 1471419268u,
    1478230195u, 1485012980u, 1491767492u, 1498493602u, 1505191184u, 1511860109u,
    1518500250u, 1525111481u, 1531693676u, 1538246711u, 1544770459u, 1551264796u,
    1557729600u, 1564164748u, 1570570115u, 1576945581u, 1583291025u, 1589606325u,
    1595891361u, 1602146013u, 1608370163u, 1614563692u, 1620726483u, 1626858416u,
    1632959377u, 1639029248u, 1645067915u, 1651075262u, 1657051175u, 1662995540u,
    1668908244u, 1674789175u, 1680638220u, 1686455268u, 1692240208u, 1697992930u,
    1703713325u, 1709401284u, 1715056699u, 1720679461u, 1726269464u, 1731826601u,
    1737350766u, 1742841855u, 1748299763u, 1753724386u, 1759115620u, 1764473364u,
    1769797514u, 1775087970u, 1780344631u, 1785567396u, 1790756167u, 1795910845u,
    1801031331u, 1806117528u, 1811169339u, 1816186668u, 1821169419u, 1826117498u,
    1831030811u, 1835909263u, 1840752762u, 1845561216u, 1850334533u, 1855072622u,
    1859775393u, 1864442757u, 1869074625u, 1873670908u, 1878231519u, 1882756372u,
    1887245379u, 1891698456u, 1896115518u, 1900496480u, 1904841260u, 1909149774u,
    1913421941u, 1917657679u, 1921856908u, 1926019547u, 1930145517u, 1934234741u,
    1938287139u, 1942302635u, 1946281153u, 1950222616u, 1954126950u, 1957994079u,
    1961823932u, 1965616434u, 1969371514u, 1973089100u, 1976769121u, 1980411507u,
    1984016189u, 1987583098u, 1991112166u, 1994603327u, 1998056513u, 2001471659u,
    2004848700u, 2008187571u, 2011488210u, 2014750553u, 2017974537u, 2021160103u,
    2024307188u, 2027415734u, 2030485680u, 2033516969u, 2036509543u, 2039463344u,
    2042378317u, 2045254406u, 2048091557u, 2050889714u, 2053648826u, 2056368839u,
    2059049702u, 2061691364u, 2064293773u, 2066856882u, 2069380641u, 2071865002u,
    2074309917u, 2076715341u, 2079081227u, 2081407530u, 2083694206u, 2085941212u,
    2088148504u, 2090316041u, 2092443781u, 2094531684u, 2096579711u, 2098587821u,
    2100555978u, 2102484143u, 2104372279u, 2106220352u, 2108028325u, 2109796164u,
    2111523836u, 2113211307u, 2114858546u, 2116465521u, 2118032202u, 2119558558u,
    2121044561u, 2122490182u, 2123895394u, 2125260170u, 2126584485u, 2127868312u,
    2129111628u, 2130314408u, 2131476631u, 2132598273u, 2133679313u, 2134719732u,
    2135719508u, 2136678623u, 2137597059u, 2138474799u, 2139311824u, 2140108121u,
    2140863673u, 2141578465u, 2142252486u, 2142885721u, 2143478158u, 2144029787u,
    2144540596u, 2145010577u, 2145439719u, 2145828016u, 2146175459u, 2146482042u,
    2146747759u, 2146972605u, 2147156576u, 2147299668u, 2147401878u, 2147463206u,
    2147483648u, 2147463206u, 2147401878u, 2147299668u, 2147156576u, 2146972605u,
    2146747759u, 2146482042u, 2146175459u, 2145828016u, 2145439719u, 2145010577u,
    2144540596u, 2144029787u, 2143478158u, 2142885721u, 2142252486u, 2141578465u,
    2140863673u, 2140108121u, 2139311824u, 2138474799u, 2137597059u, 2136678623u,
    2135719508u, 2134719732u, 2133679313u, 2132598273u, 2131476631u, 2130314408u,
    2129111628u, 2127868312u, 2126584485u, 2125260170u, 2123895394u, 2122490182u,
    2121044561u, 2119558558u, 2118032202u, 2116465521u, 2114858546u, 2113211307u,
    2111523836u, 2109796164u, 2108028325u, 2106220352u, 2104372279u, 2102484143u,
    2100555978u, 2098587821u, 2096579711u, 2094531684u, 2092443781u, 2090316041u,
    2088148504u, 2085941212u, 2083694206u, 2081407530u, 2079081227u, 2076715341u,
    2074309917u, 2071865002u, 2069380641u, 2066856882u, 2064293773u, 2061691364u,
    2059049702u, 2056368839u, 2053648826u, 2050889714u, 2048091557u, 2045254406u,
    2042378317u, 2039463344u, 2036509543u, 2033516969u, 2030485680u, 2027415734u,
    2024307188u, 2021160103u, 2017974537u, 2014750553u, 2011488210u, 2008187571u,
    2004848700u, 2001471659u, 1998056513u, 1994603327u, 1991112166u, 1987583098u,
    1984016189u, 1980411507u, 1976769121u, 1973089100u, 1969371514u, 1965616434u,
    1961823932u, 1957994079u, 1954126950u, 1950222616u, 1946281153u, 1942302635u,
    1938287139u, 1934234741u, 1930145517u, 1926019547u, 1921856908u, 1917657679u,
    1913421941u, 1909149774u, 1904841260u, 1900496480u, 1896115518u, 1891698456u,
    1887245379u, 1882756372u, 1878231519u, 1873670908u, 1869074625u, 1864442757u,
    1859775393u, 1855072622u, 1850334533u, 1845561216u, 1840752762u, 1835909263u,
    1831030811u, 1826117498u, 1821169419u, 1816186668u, 1811169339u, 1806117528u,
    1801031331u, 1795910845u, 1790756167u, 1785567396u, 1780344631u, 1775087970u,
    1769797514u, 1764473364u, 1759115620u, 1753724386u, 1748299763u, 1742841855u,
    1737350766u, 1731826601u, 1726269464u, 1720679461u, 1715056699u, 1709401284u,
    1703713325u, 1697992930u, 1692240208u, 1686455268u,
};

// atan(i/256) in degrees, 16.16; linear interpolation keeps the error below 0.0001 degree.
const int32_t kAtanTable[257] = {
    0, 14668, 29335, 44001, 58666, 73329, 87990, 102648,
    117304, 131955, 146603, 161246, 175884, 190517, 205144, 219765,
    234379, 248986, 263585, 278177, 292760, 307334, 321899, 336454,
    350999, 365534, 380058, 394570, 409070, 423558, 438034, 452496,
    466945, 481380, 495801, 510207, 524598, 538973, 553333, 567676,
    582003, 596312, 610605, 624879, 639135, 653372, 667591, 681790,
    695970, 710129, 724268, 738387, 752484, 766560, 780613, 794645,
    808654, 822641, 836604, 850544, 864460, 878352, 892219, 906062,
    919879, 933671, 947438, 961178, 974893, 988580, 1002241, 1015875,
    1029481, 1043060, 1056611, 1070133, 1083627, 1097092, 1110529, 1123936,
    1137313, 1150661, 1163979, 1177267, 1190524, 1203751, 1216947, 1230111,
    1243245, 1256347, 1269417, 1282455, 1295461, 1308435, 1321376, 1334285,
    1347161, 1360004, 1372813, 1385590, 1398332, 1411041, 1423717, 1436358,
    1448965, 1461538, 1474076, 1486580, 1499049, 1511483, 1523882, 1536246,
    1548575, 1560868, 1573127, 1585349, 1597536, 1609687, 1621803, 1633882,
    1645926, 1657933, 1669904, 1681839, 1693738, 1705600, 1717426, 1729215,
    1740967, 1752683, 1764362, 1776004, 1787610, 1799179, 1810710, 1822205,
    1833663, 1845084, 1856467, 1867814, 1879123, 1890396, 1901631, 1912829,
    1923990, 1935113, 1946200, 1957249, 1968261, 1979236, 1990173, 2001074,
    2011937, 2022763, 2033552, 2044303, 2055018, 2065695, 2076336, 2086939,
    2097505, 2108034, 2118526, 2128981, 2139399, 2149780, 2160125, 2170432,
    2180703, 2190937, 2201134, 2211295, 2221419, 2231507, 2241558, 2251572,
    2261551, 2271492, 2281398, 2291267, 2301101, 2310898, 2320659, 2330384,
    2340074, 2349727, 2359345, 2368927, 2378474, 2387985, 2397460, 2406901,
    2416306, 2425675, 2435010, 2444310, 2453574, 2462804, 2471999, 2481159,
    2490285, 2499376, 2508433, 2517455, 2526443, 2535397, 2544317, 2553203,
    2562055, 2570873, 2579658, 2588409, 2597126, 2605811, 2614461, 2623079,
    2631664, 2640215, 2648734, 2657220, 2665673, 2674093, 2682482, 2690837,
    2699161, 2707452, 2715711, 2723939, 2732134, 2740298, 2748430, 2756531,
    2764600, 2772638, 2780644, 2788620, 2796564, 2804478, 2812361, 2820213,
    2828035, 2835826, 2843587, 2851318, 2859019, 2866690, 2874330, 2881941,
    2889523, 2897075, 2904597, 2912090, 2919554, 2926989, 2934395, 2941772,
    2949120,
};

// Widens before negating, because the magnitude of INT32_MIN, 2^31, doesn't fit in 32 bits.
int64_t abs64(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }

// Pins a result to the nearest 32-bit limit. Lengths and insets use this, where a wrapped value
// would change sign, while matrix sums use wrap instead.
int32_t saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t clampChannel(int32_t v) { return std::clamp(v, 0, 255); }

// Sums of fixed-point terms wrap like the 32-bit words they are, never trap.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Sine of an angle in [0, 90°] with F fraction bits.
int32_t quadrantSine(int64_t angle, int F, int outBits) {
    // The table has four entries per degree, so two of the F fraction bits belong to the index.
    // With F = 16, 30 degrees is 0x1E0000, and shifting by 14 gives entry 120, which holds exactly
    // half of 2^31.
    int idxShift = F - 2;
    int64_t i = (angle >> idxShift) & 0x1FF;
    int64_t r = angle - (i << idxShift);
    if (r >= 0x2000) {
        ++i;
        r = 0;
    }
    int64_t s0 = kSineTable[i];
    int64_t s1 = kSineTable[i + 1];
    int64_t v = s0 + (((s1 - s0) * r) >> (32 - F));
    // Rounds from the table's 31 fraction bits to outBits. Entry 120 with outBits 16 becomes
    // 32768, one half. With outBits at most 30, the rounding shift stays non-negative and a sine
    // of 1 fits a signed word.
    return int32_t((v + (int64_t(1) << (30 - outBits))) >> (31 - outBits));
}

struct Turns {
    int64_t full, half, quarter, threeQuarters;
};

Turns turnsFor(int F) {
    // 0x16800000 is 360 with 20 fraction bits. Even at the smallest F, 2, a full turn is 1440
    // units, so the half, quarter and three-quarter turns divide without remainder.
    int64_t full = int64_t(0x16800000) >> (20 - F);
    return {full, full / 2, full / 4, full / 4 * 3};
}

int64_t reduceAngle(int32_t angle, int64_t full) {
    // The remainder takes the sign of the angle, so -90 degrees comes out as -90 and needs one
    // full turn added to become 270.
    int64_t a = int64_t(angle) % full;
    if (a < 0) a += full;
    return a;
}

bool validBits(int inBits, int outBits) {
    // The lower input limit keeps the index shift F - 2 from going negative, and the upper one
    // does the same for the shift in turnsFor. The output limit lets a sine of exactly 1 fit in 32
    // bits.
    return inBits >= 2 && inBits <= 20 && outBits >= 0 && outBits <= 30;
}

// atan(t) for 0 <= t <= 1 (16.16), degrees in 16.16.
int32_t atanUnit(int64_t t) {
    // Scaling by 256 puts the table index in the upper bits and the interpolation fraction in the
    // lower 16. For t = 0x8000 this is entry 128 with fraction 0, about 26.57 degrees.
    int64_t pos = t * 256;  // table index in 16.16
    int64_t i = pos >> 16;
    int64_t f = pos & 0xFFFF;
    // t = 1 lands on the last entry, which has no successor to interpolate towards.
    if (i >= 256) return kAtanTable[256];
    int64_t a0 = kAtanTable[i], a1 = kAtanTable[i + 1];
    return int32_t(a0 + (((a1 - a0) * f + 0x8000) >> 16));
}

}  // namespace

int32_t DivShift(int32_t a, int32_t b, int s) {
    // Division by zero gives the limit matching the sign of a, with 0 / 0 counted as positive.
    if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    s = std::clamp(s, 0, 62);
    // The shifted dividend can need more than 64 bits, hence the 128-bit division. It truncates
    // toward zero, so -7 / 2 without a shift gives -3.
    __int128 q = (__int128(a) << s) / b;
    return int32_t(int64_t(q));
}

int32_t RoundShift(int32_t v, int s) {
    if (s > 0) {
        if (s > 62) return v < 0 ? -1 : 0;
        // Adding half the divisor before the arithmetic shift rounds to nearest, with ties going
        // upward: shifting by 1 turns 3 into 2 and -3 into -1. The sum is taken in 64 bits so that
        // values near INT32_MAX don't overflow.
        return int32_t((int64_t(v) + (int64_t(1) << (s - 1))) >> s);
    }
    if (-s >= 32) return 0;
    // A negative s shifts left. The unsigned type lets high bits fall off without undefined
    // behaviour, and the check above keeps the count below 32.
    return int32_t(uint32_t(v) << -s);
}

int32_t VectorLength(int32_t x, int32_t y) {
    int64_t ax = abs64(x), ay = abs64(y);
    int64_t big = std::max(ax, ay), small = std::min(ax, ay);
    if (big == 0) return 0;
    // The length is big · sqrt(1 + (small / big)²), so only a ratio from 0 to 1 has to be looked
    // up. Taking the larger side as divisor also means zero is a divisor only for the zero vector,
    // which has already returned.
    int64_t r = (small << 16) / big;  // 0 to 0x10000
    // The ratio splits into a table index of 64ths and a 10-bit fraction. Equal sides give index
    // 64 with fraction 0, and the read of entry 65 is what the repeated last entry is for.
    int64_t i = r >> 10, f = r & 0x3FF;
    // 20 table bits plus 10 fraction bits, less 14, leave 16.16. For (3, 4) the ratio is 49152,
    // index 48, and t is 81920, or 1.25, so the length comes out as 5.
    int64_t t = (int64_t(kLengthTable[i]) * (1024 - f) + int64_t(kLengthTable[i + 1]) * f) >> 14;
    return saturate((big * t) >> 16);
}

int32_t approxLength(int32_t x, int32_t y) {
    int64_t ax = abs64(x), ay = abs64(y);
    int64_t big = std::max(ax, ay), small = std::min(ax, ay);
    // Larger side plus half the smaller, the half rounded up: (3, 4) gives 4 + 3 - 1 = 6 where the
    // exact length is 5. It needs no division or table, so it suits places where a rough length
    // will do.
    return saturate(big + small - (small >> 1));
}

int32_t approxDistance(Point p, Point q) {
    int64_t dx = std::abs(int64_t(p.x) - q.x), dy = std::abs(int64_t(p.y) - q.y);
    return saturate((dx + dy - std::min(dx, dy)) >> 1);
}

int32_t FixedSin(int32_t angle, int inBits, int outBits) {
    // Unsupported precisions give 0 instead of reaching shifts with negative counts.
    if (!validBits(inBits, outBits)) return 0;
    Turns t = turnsFor(inBits);
    int64_t a = reduceAngle(angle, t.full);
    bool negate = false;
    // The second half turn repeats the first with its sign flipped, so 210 degrees becomes 30 with
    // negate set.
    if (a >= t.half) {
        a -= t.half;
        negate = true;
    }
    // Folds the second quarter back onto the first, since quadrantSine covers just 0 to 90
    // degrees: 150 becomes 30.
    if (a > t.quarter) a = t.half - a;
    int32_t v = quadrantSine(a, inBits, outBits);
    return negate ? -v : v;
}

int32_t FixedCos(int32_t angle, int inBits, int outBits) {
    if (!validBits(inBits, outBits)) return 0;
    Turns t = turnsFor(inBits);
    int64_t a = reduceAngle(angle, t.full);
    bool negate = false;
    // Cosine is read from the sine table by shifting the angle a quarter turn. In the last quarter
    // cos(a) equals sin(a - 270), so 300 degrees becomes 30 and gives one half.
    if (a >= t.threeQuarters) {
        a -= t.threeQuarters;
    } else if (a < t.quarter) {
        // In the first quarter cos(a) equals sin(90 - a), so the angle runs backwards through the
        // table.
        a = t.quarter - a;
    } else {
        a -= t.quarter;
        negate = true;
        // Between 90 and 270 degrees the result is -sin(a - 90), and that angle may still pass a
        // quarter turn: 240 becomes 150, folds to 30 and yields minus one half.
        if (a > t.quarter) a = t.half - a;
    }
    int32_t v = quadrantSine(a, inBits, outBits);
    return negate ? -v : v;
}

int32_t FixedAtan2(int32_t y, int32_t x) {
    constexpr int32_t k90 = 90 << 16, k180 = 180 << 16;
    // A vertical vector has no quotient to look up. The zero vector also takes this exit and
    // reports 90 degrees.
    if (x == 0) return y >= 0 ? k90 : -k90;
    int64_t t = DivShift(y, x, 16);
    int64_t at = t < 0 ? -t : t;
    // The table stops at slope 1, so steeper slopes use 90 degrees minus the angle of the
    // reciprocal. 2^32 / at is that reciprocal in 16.16: slope 2 gives 0x8000, about 26.57
    // degrees, and so 63.43.
    int32_t angle = at <= 0x10000 ? atanUnit(at) : k90 - atanUnit((int64_t(0x10000) << 16) / at);
    if (t < 0) angle = -angle;  // |angle| <= 90 degrees, no overflow
    // The quotient can't tell opposite directions apart, so the left half plane is moved by half a
    // turn. For y = 1, x = -1 the slope gives -45 and the result is 135; for y = -1, x = -1 it
    // gives 45 and the result is -135.
    if (x < 0) angle += y >= 0 ? k180 : -k180;
    return angle;
}

// ---- BoundsRect ----

void rectSetEmpty(BoundsRect& r) { r = BoundsRect{}; }

BoundsRect rectFromCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The corners may come in any order. The initialiser lists both x limits before both y limits,
    // so swapping the middle two values would mix the axes without a compile error.
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

BoundsRect rectFromPoint(Point p) { return {p.x, p.x, p.y, p.y}; }

Point rectCentre(const BoundsRect& r) {
    if (rectIsEmpty(r)) return {0, 0};
    // Halves the extent in 64 bits, because the difference of two 32-bit edges can need 33.
    return {int32_t(r.xmin + (int64_t(r.xmax) - r.xmin) / 2),
            int32_t(r.ymin + (int64_t(r.ymax) - r.ymin) / 2)};
}

void rectOffset(BoundsRect& r, int32_t dx, int32_t dy) {
    // An empty rectangle has no position, so it has to stay as it is for rectIsEmpty to keep
    // recognising it.
    if (rectIsEmpty(r)) return;
    r.xmin = wrap(int64_t(r.xmin) + dx);
    r.xmax = wrap(int64_t(r.xmax) + dx);
    r.ymin = wrap(int64_t(r.ymin) + dy);
    r.ymax = wrap(int64_t(r.ymax) + dy);
}

void rectInset(BoundsRect& r, int32_t n) {
    if (rectIsEmpty(r)) return;
    // A negative n grows the rectangle instead, which is why the result is saturated at the end.
    int64_t x0 = int64_t(r.xmin) + n, x1 = int64_t(r.xmax) - n;
    int64_t y0 = int64_t(r.ymin) + n, y1 = int64_t(r.ymax) - n;
    // Edges that meet are kept, and only crossed ones make the result empty: 0 to 10 inset by 5 is
    // 5 to 5, while an inset of 6 would give 6 to 4.
    if (x1 < x0 || y1 < y0) {
        rectSetEmpty(r);
        return;
    }
    r = {saturate(x0), saturate(x1), saturate(y0), saturate(y1)};
}

void rectScalePow2(BoundsRect& r, int s) {
    if (rectIsEmpty(r)) return;
    if (s >= 0) {
        // A shift count of 32 or more isn't defined for 32-bit words.
        if (s > 31) s = 31;
        r.xmin = int32_t(uint32_t(r.xmin) << s);
        r.xmax = int32_t(uint32_t(r.xmax) << s);
        r.ymin = int32_t(uint32_t(r.ymin) << s);
        r.ymax = int32_t(uint32_t(r.ymax) << s);
    } else {
        // Scaling down rounds each edge to nearest rather than outward, so the result may not
        // cover the whole scaled area: an edge at 5 halves to 3, one at 4 to 2.
        r.xmin = RoundShift(r.xmin, -s);
        r.xmax = RoundShift(r.xmax, -s);
        r.ymin = RoundShift(r.ymin, -s);
        r.ymax = RoundShift(r.ymax, -s);
    }
}

void rectUnion(BoundsRect& r, const BoundsRect& other) {
    // Empty operands are sorted out first, because their fields aren't real edges and would
    // distort the minimum and maximum.
    if (rectIsEmpty(other)) return;
    if (rectIsEmpty(r)) {
        r = other;
        return;
    }
    r.xmin = std::min(r.xmin, other.xmin);
    r.xmax = std::max(r.xmax, other.xmax);
    r.ymin = std::min(r.ymin, other.ymin);
    r.ymax = std::max(r.ymax, other.ymax);
}

void rectExtend(BoundsRect& r, Point p) {
    // The first point replaces the empty rectangle entirely. This lets a caller start from an
    // empty one and feed in points, as transformRect does.
    if (rectIsEmpty(r)) {
        r = rectFromPoint(p);
        return;
    }
    r.xmin = std::min(r.xmin, p.x);
    r.xmax = std::max(r.xmax, p.x);
    r.ymin = std::min(r.ymin, p.y);
    r.ymax = std::max(r.ymax, p.y);
}

BoundsRect rectIntersect(const BoundsRect& a, const BoundsRect& b) {
    BoundsRect r;
    if (rectIsEmpty(a) || rectIsEmpty(b)) return r;
    r = {std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
         std::min(a.ymax, b.ymax)};
    // Rectangles that share just an edge give a result of zero width or height, which isn't reset
    // here. That agrees with rectOverlaps, which counts touching as overlap.
    if (r.xmax < r.xmin || r.ymax < r.ymin) rectSetEmpty(r);
    return r;
}

bool rectOverlaps(const BoundsRect& a, const BoundsRect& b) {
    if (rectIsEmpty(a) || rectIsEmpty(b)) return false;
    // The edges belong to the rectangles, so 0 to 10 and 10 to 20 overlap.
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

bool rectContains(const BoundsRect& r, Point p) {
    if (rectIsEmpty(r)) return false;
    return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

bool rectApproxEqual(const BoundsRect& a, const BoundsRect& b, int32_t tolerance) {
    // Two empty rectangles are equal whatever the tolerance, and an empty one never equals one
    // that isn't.
    if (rectIsEmpty(a) || rectIsEmpty(b)) return rectIsEmpty(a) && rectIsEmpty(b);
    auto near = [tolerance](int32_t u, int32_t v) { return std::abs(int64_t(u) - v) <= tolerance; };
    return near(a.xmin, b.xmin) && near(a.xmax, b.xmax) && near(a.ymin, b.ymin) &&
           near(a.ymax, b.ymax);
}

// This is the distance between the edges, not a count of columns: 0 to 10 is 10, and a single
// point has width 0 just like an empty rectangle.
int32_t rectWidth(const BoundsRect& r) { return rectIsEmpty(r) ? 0 : wrap(int64_t(r.xmax) - r.xmin); }
int32_t rectHeight(const BoundsRect& r) { return rectIsEmpty(r) ? 0 : wrap(int64_t(r.ymax) - r.ymin); }
int32_t rectDiagonal(const BoundsRect& r) { return VectorLength(rectWidth(r), rectHeight(r)); }

int32_t rectDistance(const BoundsRect& r, Point p) {
    if (rectIsEmpty(r) || rectContains(r, p)) return 0;
    // An axis on which the point lies within the rectangle's span adds nothing. For a rectangle of
    // 0 to 10 both ways and the point (13, 14), the parts are 3 and 4 and the distance is 5.
    int64_t dx = p.x < r.xmin ? int64_t(r.xmin) - p.x : p.x > r.xmax ? int64_t(p.x) - r.xmax : 0;
    int64_t dy = p.y < r.ymin ? int64_t(r.ymin) - p.y : p.y > r.ymax ? int64_t(p.y) - r.ymax : 0;
    return VectorLength(saturate(dx), saturate(dy));
}

int32_t rectGap(const BoundsRect& a, const BoundsRect& b) {
    if (rectIsEmpty(a) || rectIsEmpty(b)) return 0;
    // Whichever rectangle lies further along supplies the gap, and overlapping or touching spans
    // supply 0. Rectangles apart on one axis are thus measured straight across, and those apart on
    // both from corner to corner.
    int64_t gx = b.xmin > a.xmax ? int64_t(b.xmin) - a.xmax : a.xmin > b.xmax ? int64_t(a.xmin) - b.xmax : 0;
    int64_t gy = b.ymin > a.ymax ? int64_t(b.ymin) - a.ymax : a.ymin > b.ymax ? int64_t(a.ymin) - b.ymax : 0;
    return VectorLength(saturate(gx), saturate(gy));
}

Point rectAnchor(const BoundsRect& r, int anchor) {
    // The sum of two edges can exceed 32 bits, so it is formed in 64 before halving.
    int32_t cx = int32_t((int64_t(r.xmin) + r.xmax) >> 1);
    int32_t cy = int32_t((int64_t(r.ymin) + r.ymax) >> 1);
    // Numbers 0 to 3 go round the corners, 4 to 7 round the edge midpoints, and other values mean
    // the centre. transformRect counts on 0 to 3 being the corners, and oppositeAnchor on this
    // same order.
    switch (anchor) {
    case 0: return {r.xmin, r.ymax};
    case 1: return {r.xmax, r.ymax};
    case 2: return {r.xmax, r.ymin};
    case 3: return {r.xmin, r.ymin};
    case 4: return {cx, r.ymax};
    case 5: return {r.xmax, cy};
    case 6: return {cx, r.ymin};
    case 7: return {r.xmin, cy};
    default: return {cx, cy};
    }
}

int oppositeAnchor(int anchor) {
    // Opposites lie two steps apart within each group of four: corner 0 pairs with 2, midpoint 5
    // with 7. The centre and out-of-range numbers give 8, which rectAnchor treats as the centre.
    static constexpr int kOpposite[8] = {2, 3, 0, 1, 6, 7, 4, 5};
    return anchor >= 0 && anchor < 8 ? kOpposite[anchor] : 8;
}

// ---- FixedMatrix ----

void matrixSetIdentity(FixedMatrix& m) { m = FixedMatrix{}; }

// Field order is a, b, c, d, tx, ty, so the two scales go first and fourth.
void matrixSetScale(FixedMatrix& m, int32_t a, int32_t d) { m = {a, 0, 0, d, 0, 0}; }

void matrixSetTranslation(FixedMatrix& m, int32_t tx, int32_t ty) {
    m = FixedMatrix{};
    m.tx = tx;
    m.ty = ty;
}

void matrixSetRotation(FixedMatrix& m, int32_t degrees) {
    int32_t c = FixedCos(degrees), s = FixedSin(degrees);
    // With x' = a·x + c·y and y' = b·x + d·y, this order of signs takes (1, 0) to (0, 1) at 90
    // degrees. Swapping s and -s would turn the other way.
    m = {c, s, -s, c, 0, 0};
}

Point transformPoint(const FixedMatrix& m, Point p) {
    Point v = transformVector(m, p);
    // The translation is added after the linear part, in the same units as the point, and is not
    // scaled by the matrix.
    return {wrap(int64_t(v.x) + m.tx), wrap(int64_t(v.y) + m.ty)};
}

Point transformVector(const FixedMatrix& m, Point v) {
    int64_t x = FixedMul(m.a, v.x);
    // b belongs to y and c to x. Skipping the cross products when they are zero saves two
    // multiplications for matrices that only scale.
    if (m.c != 0) x += FixedMul(m.c, v.y);
    int64_t y = FixedMul(m.d, v.y);
    if (m.b != 0) y += FixedMul(m.b, v.x);
    return {wrap(x), wrap(y)};
}

BoundsRect transformRect(const FixedMatrix& m, const BoundsRect& r) {
    BoundsRect out;
    if (rectIsEmpty(r)) return out;
    // A rotation or skew can make any corner the extreme one, so all four are mapped. The result
    // is the upright box around the turned rectangle and may be larger than it.
    for (int i = 0; i < 4; ++i) rectExtend(out, transformPoint(m, rectAnchor(r, i)));
    return out;
}

FixedMatrix matrixConcat(const FixedMatrix& m1, const FixedMatrix& m2) {
    FixedMatrix r;
    // Without rotation or skew on either side the cross terms vanish, so four products are enough.
    if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
        r.a = FixedMul(m1.a, m2.a);
        r.b = 0;
        r.c = 0;
        r.d = FixedMul(m1.d, m2.d);
        r.tx = wrap(int64_t(FixedMul(m1.tx, m2.a)) + m2.tx);
        r.ty = wrap(int64_t(FixedMul(m1.ty, m2.d)) + m2.ty);
        return r;
    }
    // m1 acts first and m2 second, so the order of arguments matters: a translation by 10 followed
    // by a scale of 2 gives tx = 20, the reverse gives 10.
    r.a = wrap(int64_t(FixedMul(m1.a, m2.a)) + FixedMul(m1.b, m2.c));
    r.b = wrap(int64_t(FixedMul(m1.a, m2.b)) + FixedMul(m1.b, m2.d));
    r.c = wrap(int64_t(FixedMul(m1.c, m2.a)) + FixedMul(m1.d, m2.c));
    r.d = wrap(int64_t(FixedMul(m1.d, m2.d)) + FixedMul(m1.c, m2.b));
    // m1's translation is carried through m2's linear part before m2's own translation is added.
    r.tx = wrap(int64_t(FixedMul(m1.tx, m2.a)) + FixedMul(m1.ty, m2.c) + m2.tx);
    r.ty = wrap(int64_t(FixedMul(m1.ty, m2.d)) + FixedMul(m1.tx, m2.b) + m2.ty);
    return r;
}

namespace {

// (a·b + c·d) / 65536 rounded to the nearest integer, wrapped to 32 bits.
int32_t nearestSum(int32_t a, int32_t b, int32_t c, int32_t d) {
    // Both products are summed before the one rounding, so fractions can join: 0x8000 · 1 + 0x8000
    // · 1 gives 1. Rounding each product by itself could lose or double the halves.
    return wrap((int64_t(a) * b + int64_t(c) * d + 0x8000) >> 16);
}

}  // namespace

Point transformPointNearest(const FixedMatrix& m, Point p) {
    // Same mapping as transformPoint but with the rounding of nearestSum, so the two can differ in
    // the last unit and shouldn't be mixed where results must match exactly.
    return {wrap(int64_t(nearestSum(m.a, p.x, m.c, p.y)) + m.tx),
            wrap(int64_t(nearestSum(m.d, p.y, m.b, p.x)) + m.ty)};
}

FixedMatrix matrixConcatNearest(const FixedMatrix& m1, const FixedMatrix& m2) {
    FixedMatrix r;
    // The same composition order as matrixConcat, m1 before m2, with a single rounding per pair of
    // products.
    r.a = nearestSum(m1.a, m2.a, m1.b, m2.c);
    r.b = nearestSum(m1.a, m2.b, m1.b, m2.d);
    r.c = nearestSum(m1.c, m2.a, m1.d, m2.c);
    r.d = nearestSum(m1.d, m2.d, m1.c, m2.b);
    r.tx = wrap(int64_t(nearestSum(m1.tx, m2.a, m1.ty, m2.c)) + m2.tx);
    r.ty = wrap(int64_t(nearestSum(m1.ty, m2.d, m1.tx, m2.b)) + m2.ty);
    return r;
}

namespace {

int32_t shiftBy(int32_t v, int k) {
    // A positive k shifts left and a negative one right. Counts beyond 31 are answered directly,
    // since the language leaves such shifts undefined: left gives 0, right gives what is left of
    // the sign.
    if (k >= 0) return k > 31 ? 0 : int32_t(uint32_t(v) << k);
    return -k > 31 ? (v < 0 ? -1 : 0) : v >> -k;
}

}  // namespace

FixedMatrix matrixInvert(const FixedMatrix& m) {
    FixedMatrix r;
    if (m.b == 0 && m.c == 0) {
        // Without cross terms each axis inverts by itself, and no determinant is needed.
        r.a = FixedDiv(0x10000, m.a);
        r.d = FixedDiv(0x10000, m.d);
        r.b = r.c = 0;
        r.tx = wrap(-int64_t(FixedMul(r.a, m.tx)));
        r.ty = wrap(-int64_t(FixedMul(r.d, m.ty)));
        return r;
    }
    // Negation happens in unsigned arithmetic so that INT32_MIN yields 2^31 instead of
    // overflowing.
    auto uabs = [](int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); };
    // The OR of the magnitudes has its top bit where the largest entry has it, which is all the
    // scaling below needs to know.
    uint32_t g = uabs(m.a) | uabs(m.b) | uabs(m.c) | uabs(m.d);
    if (g == 0) return FixedMatrix{};
    int n = 0;
    // Counts in n how far the entries could move left before reaching the top three bits, in steps
    // of 6 and then of 1. An OR of 0x10000 ends with n = 13. The zero check above is what lets
    // these loops end.
    while ((g & 0xFF000000u) == 0) {
        g <<= 6;
        n += 6;
    }
    while ((g & 0xE0000000u) == 0) {
        g <<= 1;
        n += 1;
    }
    // Each determinant product would gain 2n bits from that scaling, so a right shift of 32 - 2n
    // brings it into a 32-bit word while keeping precision for small entries. With n = 13 the
    // shift is 6.
    int s = 32 - 2 * n;
    int32_t det;
    if (s < 1) {
        s = 0;
        // Entries this small have products that fit 32 bits without a shift.
        det = int32_t(uint32_t(m.a) * uint32_t(m.d) - uint32_t(m.b) * uint32_t(m.c));
    } else {
        det = int32_t(uint32_t(MulShift(m.a, m.d, s)) - uint32_t(MulShift(m.b, m.c, s)));
    }
    // A matrix that collapses the plane has no inverse. The default matrix is returned, the same
    // value matrixSetIdentity writes, so callers can't tell this case from the result alone.
    if (det == 0) return FixedMatrix{};
    // The determinant holds 32 - s fraction bits, and shifting an entry by 16 - s gives it as
    // many, so the quotient comes out in 16.16. For a quarter turn with entries of 1.0, s is 6, k
    // is 10, and both sides of the division have magnitude 2^26.
    int k = 16 - s;
    // The diagonal entries trade places and the other two change sign, each divided by the
    // determinant.
    r.a = FixedDiv(shiftBy(m.d, k), det);
    r.b = wrap(-int64_t(FixedDiv(shiftBy(m.b, k), det)));
    r.c = wrap(-int64_t(FixedDiv(shiftBy(m.c, k), det)));
    r.d = FixedDiv(shiftBy(m.a, k), det);
    r.tx = 0;
    r.ty = 0;
    // The inverse must undo the original translation, so that translation goes through the
    // finished linear inverse and is negated. All four linear entries have to be set before this.
    Point t = transformVector(r, {m.tx, m.ty});
    r.tx = wrap(-int64_t(t.x));
    r.ty = wrap(-int64_t(t.y));
    return r;
}

bool matrixApproxEqual(const FixedMatrix& a, const FixedMatrix& b, int32_t tolerance) {
    // The difference is taken in 64 bits, as two entries of opposite sign can lie further apart
    // than 32 bits allow. A difference equal to the tolerance still counts as equal.
    auto near = [tolerance](int32_t u, int32_t v) { return std::abs(int64_t(u) - v) <= tolerance; };
    return near(a.a, b.a) && near(a.b, b.b) && near(a.c, b.c) && near(a.d, b.d) &&
           near(a.tx, b.tx) && near(a.ty, b.ty);
}

int32_t scaleLength(const FixedMatrix& m, int32_t w) {
    Point v = transformVector(m, {w, w});
    // 46341 / 65536 is about 1 / sqrt(2) and cancels the diagonal length of (w, w), leaving
    // roughly w times the matrix's scale.
    int32_t len = FixedMul(VectorLength(v.x, v.y), 46341);
    // A positive width never vanishes, however far the object is scaled down, while zero and
    // negative widths get no such minimum.
    if (w > 0 && len < 1) return 1;
    return len;
}

int64_t scaleLength256(const FixedMatrix& m, int32_t w) {
    // (w, w) through the linear part, kept at 8 fraction bits and halved until VectorLength
    // can take it.
    int64_t x = ((int64_t(m.a) + m.c) * w + 128) >> 8;
    // Removing 8 of the 16 fraction bits, with rounding, leaves the result in 256ths of a unit.
    // Under an identity matrix w = 20 becomes 5120 on both axes, and the function returns 5119.
    int64_t y = ((int64_t(m.b) + m.d) * w + 128) >> 8;
    int shift = 0;
    // Half of INT32_MAX is the limit because a diagonal is up to sqrt(2) times its longer side, so
    // VectorLength then stays clear of its saturation.
    while (x > INT32_MAX / 2 || x < -(INT32_MAX / 2) || y > INT32_MAX / 2 || y < -(INT32_MAX / 2)) {
        x >>= 1;
        y >>= 1;
        ++shift;
    }
    int64_t len = (int64_t(VectorLength(int32_t(x), int32_t(y))) * 46341 + 0x8000) >> 16;
    // Undoes the halvings in 64 bits. The low bits lost on the way matter little at such sizes.
    return len << shift;
}

MatrixParts matrixDecompose(const FixedMatrix& m) {
    // (a, b) and (c, d) are the images of the two unit axes, so their lengths are the scales and
    // the direction of the first is the rotation. Lengths carry no sign, so a mirrored matrix
    // can't be recognised by its scales.
    return {VectorLength(m.a, m.b), VectorLength(m.c, m.d), FixedAtan2(m.b, m.a)};
}

// ---- ColorXform ----

void cxformSetIdentity(ColorXform& cx) { cx = ColorXform{}; }

void cxformUpdateFlags(ColorXform& cx) {
    // A multiplier of 256 stands for 1 and an addend of 0 for no change. Call this after editing
    // the fields directly: cxformApply goes by the flags and returns early when they are 0,
    // whatever the fields hold.
    cx.flags = 0;
    if (cx.aMul != 256 || cx.rMul != 256 || cx.gMul != 256 || cx.bMul != 256) cx.flags |= kCxHasMul;
    if (cx.aAdd != 0 || cx.rAdd != 0 || cx.gAdd != 0 || cx.bAdd != 0) cx.flags |= kCxHasAdd;
}

namespace {

// Multiplies first and then adds, clamping once at the end: 200 with multiplier 128 and addend 30
// becomes 100 + 30 = 130.
int32_t applyMulAdd(int32_t c, int32_t mul, int32_t add) { return clampChannel(((c * mul) >> 8) + add); }

uint16_t applyChannel(uint32_t flags, uint16_t c, int32_t mul, int32_t add) {
    // The multiply flag also covers the addend, which is 0 when unused. The flags describe the
    // whole transform, so a channel with neutral values passes through here too.
    if (flags & kCxHasMul) return uint16_t(applyMulAdd(c, mul, add));
    if (flags & kCxHasAdd) return uint16_t(clampChannel(c + add));
    return c;
}

// Saturates, since combined factors can outgrow the 16-bit fields and a wrapped one would change
// sign.
int16_t toInt16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

}  // namespace

void cxformApply(const ColorXform& cx, PixelColor* colours, int count) {
    if (cx.flags == 0) return;
    for (int i = 0; i < count; ++i) {
        PixelColor& p = colours[i];
        p.alpha = applyChannel(cx.flags, p.alpha, cx.aMul, cx.aAdd);
        p.red = applyChannel(cx.flags, p.red, cx.rMul, cx.rAdd);
        p.green = applyChannel(cx.flags, p.green, cx.gMul, cx.gAdd);
        p.blue = applyChannel(cx.flags, p.blue, cx.bMul, cx.bAdd);
    }
}

PackedRgba cxformApply(const ColorXform& cx, PackedRgba colour) {
    if (cx.flags == 0) return colour;
    // Red sits in the lowest byte and alpha in the highest. The clamp to 0 to 255 is what keeps
    // one channel from spilling into the next when they are packed again.
    uint32_t r = applyMulAdd(colour & 0xFF, cx.rMul, cx.rAdd);
    uint32_t g = applyMulAdd((colour >> 8) & 0xFF, cx.gMul, cx.gAdd);
    uint32_t b = applyMulAdd((colour >> 16) & 0xFF, cx.bMul, cx.bAdd);
    uint32_t a = applyMulAdd(colour >> 24, cx.aMul, cx.aAdd);
    return r | g << 8 | b << 16 | a << 24;
}

void cxformApplyList(const ColorXform& cx, PackedRgba* colours, int count, int stride) {
    if (cx.flags == 0) return;
    // The stride counts colours, not bytes, and entries between the steps are left alone. This
    // allows colours stored as one field among others of the same size.
    for (int i = 0; i < count; ++i) colours[i * stride] = cxformApply(cx, colours[i * stride]);
}

void cxformConcat(ColorXform& cx, const ColorXform& other) {
    // No flags means no effect, so either side can be skipped or copied whole.
    if (other.flags == 0) return;
    if (cx.flags == 0) {
        cx = other;
        return;
    }
    auto mul = [](int16_t m1, int16_t m2) { return toInt16((int32_t(m1) * m2) >> 8); };
    // The merged transform behaves as other first and cx second, so other's addend is scaled by
    // cx's multiplier: 100 added by other, then a multiplier of 128 and an addend of 10, gives 10
    // + 50 = 60. Intermediate values are no longer clamped, so results can differ from applying
    // the two in turn.
    auto add = [](int16_t a1, int16_t m1, int16_t a2) { return toInt16(a1 + ((int32_t(m1) * a2) >> 8)); };
    ColorXform r;
    r.aMul = mul(cx.aMul, other.aMul);
    r.aAdd = add(cx.aAdd, cx.aMul, other.aAdd);
    r.rMul = mul(cx.rMul, other.rMul);
    r.rAdd = add(cx.rAdd, cx.rMul, other.rAdd);
    r.gMul = mul(cx.gMul, other.gMul);
    r.gAdd = add(cx.gAdd, cx.gMul, other.gAdd);
    r.bMul = mul(cx.bMul, other.bMul);
    r.bAdd = add(cx.bAdd, cx.bMul, other.bAdd);
    // Flags are computed anew rather than merged, because factors can cancel: 128 and 512 combine
    // to 256, which is no multiplication at all.
    cxformUpdateFlags(r);
    cx = r;
}

bool cxformEqual(const ColorXform& a, const ColorXform& b) {
    // The flags take part in the comparison, so both sides need them up to date; equal fields with
    // an outdated flag compare as different.
    return a.flags == b.flags && a.aMul == b.aMul && a.aAdd == b.aAdd && a.rMul == b.rMul &&
           a.rAdd == b.rAdd && a.gMul == b.gMul && a.gAdd == b.gAdd && a.bMul == b.bMul &&
           a.bAdd == b.bAdd;
}
