// Out of memory on the next worker the program makes: while a ShortWorker
// lives, the next thread made through the thread seam (util::ThreadMaker)
// is made as the program would make it, then runs short at its first
// allocation. The seam is put back at once after that thread, and the
// failure disarmed when the ShortWorker goes.
#pragma once

namespace uitest {

class ShortWorker {
public:
    ShortWorker();
    ~ShortWorker();
    ShortWorker(const ShortWorker&) = delete;
    ShortWorker& operator=(const ShortWorker&) = delete;
};

}  // namespace uitest
