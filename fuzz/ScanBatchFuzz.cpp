// A published batch read from arbitrary bytes. The reader never fails but with a reason; what
// it takes is a batch by its own rules (indices rising within first..last, one width) and,
// written again, reads back to the same batch and the same text.
#include <cmath>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "ScanMessages.h"

namespace {

bool SameValue(const std::optional<double>& A, const std::optional<double>& B) {
  if (A.has_value() != B.has_value()) return false;
  if (!A) return true;
  if (std::isnan(*A)) return std::isnan(*B);
  return std::memcmp(&*A, &*B, sizeof(double)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  TScanBatch Batch;
  std::string Error;
  if (!ReadScanBatch(Bytes, Batch, Error)) {
    FUZZ_REQUIRE(!Error.empty());
    return 0;
  }
  FUZZ_REQUIRE(!Batch.Scans.empty() && !Batch.Station.empty());
  FUZZ_REQUIRE(Batch.Scans.front().Index == Batch.First && Batch.Scans.back().Index == Batch.Last);
  for (std::size_t I = 1; I < Batch.Scans.size(); ++I) {
    FUZZ_REQUIRE(Batch.Scans[I - 1].Index < Batch.Scans[I].Index);
    FUZZ_REQUIRE(Batch.Scans[I].Values.size() == Batch.Scans[0].Values.size());
  }

  const std::string Once = BatchText(Batch);
  TScanBatch Again;
  FUZZ_REQUIRE(ReadScanBatch(Once, Again, Error));
  FUZZ_REQUIRE(BatchText(Again) == Once);
  FUZZ_REQUIRE(Again.Station == Batch.Station && Again.Scans.size() == Batch.Scans.size());
  for (std::size_t I = 0; I < Batch.Scans.size(); ++I) {
    FUZZ_REQUIRE(Again.Scans[I].Index == Batch.Scans[I].Index &&
                 Again.Scans[I].Utc == Batch.Scans[I].Utc);
    for (std::size_t V = 0; V < Batch.Scans[I].Values.size(); ++V)
      FUZZ_REQUIRE(SameValue(Again.Scans[I].Values[V], Batch.Scans[I].Values[V]));
  }
  return 0;
}
