// .kwa files for fuzz_container: complete, partial, unsigned and lying containers.
#include "fuzz/seeds/seeds.h"
#include "tests/support/container_builder.h"

// Each container is pushed in a fixed order, which also numbers the seed files. Three complete
// ones come first, then one for each way a container can fall short.
SeedList containerSeeds() {
    using fixture::Bytes;
    fixture::MovieBuilder builder;
    builder.tag(fixture::kSetBackgroundColor, fixture::Writer().rgb(200, 100, 50).take()).showFrame().showFrame();
    Bytes movie = builder.build();
    Bytes credited = fixture::movieWithFileInfo(u"Acme", u"Ann");

    SeedList seeds;
    seeds.push_back(fixture::completeContainer(movie, "Seed"));
    seeds.push_back(fixture::completeContainer(credited, "Credits"));
    seeds.push_back(fixture::completeContainer(fixture::compressImage(movie), "Compressed"));

    // Cutting the last ten bytes leaves the header and record promising more payload than follows.
    Bytes partial = fixture::completeContainer(movie);
    partial.resize(partial.size() - 10);
    seeds.push_back(partial);

    // A record with a size and an address but no payload, as before a download starts: curlen is 0
    // of 4096.
    Bytes descriptorLike = fixture::utf16(fixture::animationXml(
        {{"title", "D"}, {"size", "4096"}, {"curlen", "0"}, {"kwaurl", "http://h/a.kwa"}, {"apn", "cmwap"}}));
    seeds.push_back(fixture::buildContainer(descriptorLike, {}));
    seeds.push_back(fixture::buildContainer(fixture::utf16(fixture::animationXml({{"title", "t"}})), movie));

    fixture::ContainerHeader lower;
    lower.signature = "cmp";
    seeds.push_back(fixture::buildContainer(descriptorLike, movie, lower));
    fixture::ContainerHeader lying;
    // Only 15 below the largest int32_t, so adding any larger offset to it in 32 bits would
    // overflow.
    lying.recordLength = 0x7FFFFFF0;
    seeds.push_back(fixture::buildContainer(descriptorLike, movie, lying));
    return seeds;
}
