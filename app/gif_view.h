// The animated picture view: plays a GIF file at its own size, centred in
// the view and clipped to it, in an endless loop. A transparent view lets
// its parent show through the picture's transparent parts; an opaque one
// paints its own background (from the skin) beneath the picture.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

class QBuffer;
class QMovie;

namespace mirvald {

class GifView : public QWidget {
  Q_OBJECT

 public:
  GifView(bool transparent, QWidget* parent = nullptr);
  ~GifView() override;

  // Loads and starts playing a GIF file (native path). Raises Error and
  // keeps the picture shown when the file cannot be read or is no GIF:
  // "Unknown GIF version" when it does not begin with a GIF signature.
  void LoadFromFile(const std::string& native_path);

  bool transparent() const { return transparent_; }
  bool has_picture() const;
  // The file of the picture shown (empty before the first load).
  const std::string& file() const { return file_; }
  int frame_count() const;
  QImage current_image() const;

 signals:
  // A new frame of the picture is on screen.
  void frameChanged(int frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool transparent_;
  std::string file_;
  // The movie reads from the buffer, so it goes first.
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QMovie> movie_;
};

}  // namespace mirvald
