/*
 * Plays a GIF from memory: the whole file goes into a QBuffer and a QMovie decodes from it.
 * LoadFromFile builds and checks a new pair before it touches the members, so a failed load leaves
 * the old picture running. Each new frame asks for a repaint, and paintEvent draws the movie's
 * current frame. The movie must always go before the buffer it reads.
 */
#include "app/gif_view.h"

#include <QBuffer>
#include <QMovie>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cerrno>
#include <string_view>

#include "platform/error.h"
#include "platform/file_io.h"

namespace mirvald {
namespace {

// Input shorter than six bytes gives a shorter substr and simply compares unequal.
bool HasGifSignature(std::string_view bytes) {
  return bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a";
}

}  // namespace

GifView::GifView(bool transparent, QWidget* parent)
    : QWidget(parent), transparent_(transparent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setProperty("transparent", transparent);
}

GifView::~GifView() {
  movie_.reset();
  buffer_.reset();
}

void GifView::LoadFromFile(const std::string& native_path) {
  std::string bytes;
  int error_number = 0;
  if (!ReadWholeFile(native_path, &bytes, &error_number)) {
    throw CannotOpenFile(native_path, error_number);
  }
  if (!HasGifSignature(bytes)) throw Error("Unknown GIF version");

  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(data);
  buffer->open(QIODevice::ReadOnly);
  auto movie = std::make_unique<QMovie>(buffer.get(), QByteArray("gif"));
  // Decoding the first frame here catches files that have a good signature but broken contents.
  if (!movie->isValid() || !movie->jumpToFrame(0) ||
      movie->currentImage().isNull()) {
    throw Error(Format("The GIF picture \"%s\" is damaged", {native_path}));
  }

  movie_.reset();
  buffer_ = std::move(buffer);
  movie_ = std::move(movie);
  file_ = native_path;
  connect(movie_.get(), &QMovie::frameChanged, this, [this](int frame) {
    update();
    emit frameChanged(frame);
  });
  // Endless, whatever loop count the file asks for.
  QMovie* m = movie_.get();
  connect(
      m, &QMovie::finished, this,
      [this, m] {
        // This queued call may run after another load has replaced the movie, so m is compared
        // before it is used.
        if (movie_.get() == m && m->frameCount() != 1) m->start();
      },
      Qt::QueuedConnection);
  // QMovie reports 0 when it can't tell the count; such a picture is started too.
  if (movie_->frameCount() != 1) movie_->start();
  update();
}

bool GifView::has_picture() const { return movie_ != nullptr; }

int GifView::frame_count() const { return movie_ ? movie_->frameCount() : 0; }

QImage GifView::current_image() const {
  return movie_ ? movie_->currentImage() : QImage();
}

void GifView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!transparent_) {
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
  if (!movie_) return;
  const QPixmap frame = movie_->currentPixmap();
  // A picture wider than the view gets a negative offset: 200 in 145 gives -27, and the clip cuts
  // both sides. One 10 wide starts at 67.
  const int x = (width() - frame.width()) / 2;
  const int y = (height() - frame.height()) / 2;
  painter.setClipRect(rect());
  painter.drawPixmap(x, y, frame);
}

}  // namespace mirvald
