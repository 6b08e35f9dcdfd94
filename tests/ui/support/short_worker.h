// Out of memory on the next worker the program makes: while a ShortWorker
// lives, the next thread made through the thread seam (util::ThreadMaker)
// is made as the program would make it, then runs short at its first
// allocation; with `pass_over`, that many threads are made as usual first
// (a login's worker, to reach the heads' worker after it). The seam is put
// back at once after the short thread, and the failure disarmed when the
// ShortWorker goes.
#pragma once

namespace uitest {

class ShortWorker {
public:
    explicit ShortWorker(int pass_over = 0);
    ~ShortWorker();
    ShortWorker(const ShortWorker&) = delete;
    ShortWorker& operator=(const ShortWorker&) = delete;
};

}  // namespace uitest
