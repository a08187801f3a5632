// Starting a browser download of a signed URL under a chosen name. The link
// carries `download`, which the in-app link interceptor leaves alone.
export function startDownload(url: string, name: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
}
